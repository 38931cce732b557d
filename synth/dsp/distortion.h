// Multi-mode shaper of the voice (mono) and the channel strip (stereo): arctangent overdrive,
// hard clip, bit crusher with an XOR mask, sample-rate decimator, or a filter mode.
#pragma once

#include <cstdint>
#include <span>

#include "synth/dsp/filter.h"
#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

enum class DistortionMode : int32_t {
  Off = 0,
  Overdrive = 1,  // arctangent shaper
  Clip = 2,       // hard clip at ±1
  BitCrush = 3,   // requantisation with an XOR mask
  Decimate = 4,   // sample and hold at a lower rate
  // 5 … 11: the filter in mode (value − 4)
  LowPass = 5,
  BandPass = 6,
  HighPass = 7,
  Notch = 8,
  Peak = 9,
  LadderLowPass = 10,
  LadderHighPass = 11,
};

struct Distortion {
  // DistortionMode, kept an integer: a raw patch byte reaches values outside 0 … 11, which
  // render as Off.
  int32_t mode;
  float inputGain;
  float outputGain;  // Overdrive, Clip
  float bias;        // Overdrive, Clip: added after the input gain
  float crushScale;
  int32_t crushStep;
  int32_t crushXor;
  uint32_t holdPhase;  // Decimate
  uint32_t holdRate;   // Decimate: phase step per sample
  float holdLeft;
  float holdRight;
  Filter filterA;  // filter modes; the left side in stereo
  Filter filterB;  // the right side in stereo
};

// Clears the decimator's hold and the filters' states; coefficients are left alone.
void init(Distortion& distortion);

// Four parameter values: mode, drive, parameter A, parameter B (each 0 … 128). The drive is
// an input gain of 2^((drive − 32)/16): 0.25 at 0, 1 at 32, 61.3 at 127. Parameters A and B:
// - Overdrive, Clip: output level A/128, and an offset (B − 64)/64 × the input gain added
//   before the shaping (64 is none);
// - BitCrush: 256 A + 1 quantisation steps (A = 0 keeps 32768 steps per unit of input gain),
//   and B × 512 XORed into the 16-bit result;
// - Decimate: the hold rate, 2^(10 (A/128 − 1)) of the sample rate (A = 128 holds forever);
// - filter modes: the filter's cutoff and resonance.
void set(Distortion& distortion, std::span<const float, DistortionParams::kCount> params,
         const SynthRates& rates);

// `count` mono samples from `input` into `output` (which may be the same buffer).
void renderMono(Distortion& distortion, const float* input, float* output, uint32_t count);

// `count` interleaved stereo frames from `input` into `output` (which may be the same). The
// filter modes switch both filters to stride 2 and keep them there: a unit serves either
// mono or stereo, never both.
void renderStereo(Distortion& distortion, const float* input, float* output, uint32_t count);

}  // namespace qlt
