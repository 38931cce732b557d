// The synthesizer's filter: a state-variable filter (low, band, high, notch, peak) or a
// four-stage ladder (low-pass, and high-pass as input minus low-pass), each run twice per
// sample. Works in place or between buffers, on a mono buffer or one side of a stereo one.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

enum class FilterMode : int32_t {
  Bypass = 0,
  LowPass = 1,
  BandPass = 2,
  HighPass = 3,
  Notch = 4,
  Peak = 5,
  LadderLowPass = 6,
  LadderHighPass = 7,
};

struct Filter {
  int32_t mode;          // FilterMode
  float cutoff;          // state-variable frequency coefficient F
  float damping;         // state-variable damping q
  float ladderPole;      // ladder stage feedback a = 1 − 2G
  float ladderGain;      // ladder stage input G
  float ladderFeedback;  // ladder resonance feedback k
  float svfLow;
  float svfBand;
  float ladderInput;  // previous input sample
  float ladderStage1, ladderStage2, ladderStage3, ladderStage4;
  int32_t stride;  // floats between successive samples: 1 mono, 2 one side of stereo
};

// Clears the states; stride 1. Mode and coefficients are left alone.
void init(Filter& filter);

// Three parameter values: mode, cutoff, resonance (each 0 … 128).
void set(Filter& filter, const float* params, const SynthRates& rates);

// Filters `count` samples from `input` into `output` (the same buffer for in place); both
// advance by `stride` floats per sample.
void render(Filter& filter, const float* input, float* output, uint32_t count);

}  // namespace qlt
