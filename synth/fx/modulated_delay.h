// Stereo delay with a triangle-modulated, linearly interpolated read position, feedback and a
// signed wet/dry balance: the channels' chorus and flanger (2048-sample rings, in place on the
// channel's buffer) and the master delay (32768-sample rings, mono in, wet out added to the
// master mix).
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

struct ModulatedDelay {
  float* ringL;  // delay rings of mask + 1 samples, owned by the synthesizer instance
  float* ringR;
  int32_t mask;       // ring length − 1 (a power of two minus one)
  int32_t writePos;   // the slot written next
  int32_t delayLeft;  // base delays, samples
  int32_t delayRight;
  uint32_t phase;       // LFO phase; one cycle = 2^32
  int32_t phaseStep;    // per sample
  int32_t phaseOffset;  // the right side's LFO phase relative to the left's (modulo 2^32)
  int32_t depth;        // modulation depth, samples
  float feedback;
  float dry;
  float wet;
};

// Hands the unit its two rings of mask + 1 samples each.
void attach(ModulatedDelay& delay, float* ringL, float* ringR, int32_t mask);

// Clears the rings, the write position and the phase.
void init(ModulatedDelay& delay);

// Seven parameter values, each 0 … 128 (patch bytes up to 255 are taken as they come):
//   0 mix: wet gain (p − 64)/64, dry gain 1 − |wet|; 64 bypasses the unit
//   1 feedback: (p − 64)/64, limited to −1 … +1
//   2, 3 base delay of the left and right side: p × (mask − 1023)/128 samples, rounded
//   4 modulation rate: 20.2678 × 2^(10 (p/128 − 1)) Hz
//   5 modulation depth: p/128 × 1023 samples, rounded
//   6 phase of the right side's modulation ahead of the left's: (p − 64)/128 of a cycle
// Never touches the rings: changing a delay moves the taps over what they hold.
void set(ModulatedDelay& delay, std::span<const float, ModulatedDelayParams::kCount> params,
         const SynthRates& rates);

// A channel's chorus: `frames` interleaved stereo frames in place.
void render(ModulatedDelay& delay, float* buffer, uint32_t frames);

// The master delay: the mono `input` feeds both sides; the wet output is added to the
// interleaved stereo `output` (`frames` frames).
void renderMaster(ModulatedDelay& delay, const float* input, float* output, uint32_t frames);

}  // namespace qlt
