// Multi-mode shaper of the voice (mono) and the channel strip (stereo): arctangent overdrive,
// hard clip, bit crusher with an XOR mask, sample-rate decimator, or a filter mode.
#pragma once

#include <cstdint>

#include "synth/dsp/filter.h"
#include "synth/rates.h"

namespace qlt {

enum class DistortionMode : int32_t {
  Off = 0,
  Overdrive = 1,
  Clip = 2,
  BitCrush = 3,
  Decimate = 4,
  // 5 … 11: the filter in mode (value − 4)
};

struct Distortion {
  int32_t mode;  // DistortionMode, or 5 … 11 for the filter modes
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

// Four parameter values: mode, drive, parameter A, parameter B (each 0 … 128).
void set(Distortion& distortion, const float* params, const SynthRates& rates);

// `count` mono samples from `input` into `output` (which may be the same buffer).
void renderMono(Distortion& distortion, const float* input, float* output, uint32_t count);

// `count` interleaved stereo frames from `input` into `output` (which may be the same).
void renderStereo(Distortion& distortion, const float* input, float* output, uint32_t count);

}  // namespace qlt
