// The master bus: reverb and master delay added to the mix, DC filter, low cut and high cut,
// compressor, and the master meter; and the level meter shared with the channels.
#pragma once

#include <cstdint>
#include <span>

#include "synth/dsp/dc_filter.h"
#include "synth/fx/compressor.h"
#include "synth/fx/modulated_delay.h"
#include "synth/fx/reverb.h"
#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

// How a level meter measures a block.
enum class MeterMode : uint8_t {
  // Per frame the larger of the meter and |sample|, then × 0.9999, each side on its own.
  Peak,
  // The block's sum of squares ÷ its frames, no root.
  MeanSquare,
};

struct MasterBus {
  Reverb reverb;
  ModulatedDelay delay;  // attached to rings the synthesizer instance holds
  DcFilter dcFilter;
  // The fixed one-pole cuts: coefficients 1/16384 … just under 2 and one state per side each.
  float lowCutCoefficient, lowCutLeft, lowCutRight;
  float highCutCoefficient, highCutLeft, highCutRight;
  Compressor compressor;
  float meter[2];  // the master meter, left and right, as `MeterMode` measures
};

// The buffers a block of the bus works on, each holding the block's `frames`.
struct MasterBusBuffers {
  float* mix;               // interleaved stereo main mix, processed in place
  const float* reverbSend;  // mono input of the reverb
  const float* delaySend;   // mono input of the master delay
  float* scratch;           // 2 × frames floats the compressor may use
};

// The global parameters as the bus reads them: GlobalParams::kCount values, each 0 … 255.
using GlobalParameters = std::span<const float, GlobalParams::kCount>;

// Clears every state of a zeroed record. The delay must be attached to its rings before.
void init(MasterBus& bus);

// Derives the settings of the reverb, the delay, the cuts and the compressor from the global
// parameters.
void set(MasterBus& bus, GlobalParameters globals, const SynthRates& rates);

// Finishes one block of `frames` frames in `buffers.mix` and updates the master meter. A block
// whose input or output is not finite clears every state (the settings are derived again from
// `globals`) and comes out silent.
void render(MasterBus& bus, const MasterBusBuffers& buffers, uint32_t frames,
            GlobalParameters globals, const SynthRates& rates, MeterMode meterMode);

// The low cut and then the high cut on `frames` stereo frames of `mix` in place, with the
// bus's coefficients and states.
void renderCuts(MasterBus& bus, float* mix, uint32_t frames);

// Updates `meter` (left, right) from `count` interleaved stereo frames as `mode` measures.
void updateMeter(float* meter, const float* frames, uint32_t count, MeterMode mode);

}  // namespace qlt
