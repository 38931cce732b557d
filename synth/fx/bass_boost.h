// The channel's bass boost: a second-order low shelf at 150 Hz with a shelf slope of 1, from
// 0 dB up to about +12 dB; off when its parameter rounds to 0.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct BassBoost {
  int32_t enabled;                   // the parameter's nearest integer; 0 = off
  float a1, a2, b0, b1, b2;          // coefficients, already divided by a0
  float x1[2], x2[2], y1[2], y2[2];  // last two inputs and outputs, left and right
};

// One parameter value, 0 … 128: off when it rounds to 0; otherwise a boost of
// 40 log10(2^(p/128)) dB at 0 Hz (about +6 dB at 64, +12 dB at 128). While off, the
// coefficients and the filter memories keep their values, and switching on resumes from them.
void set(BassBoost& boost, float amount, const SynthRates& rates);

// `frames` interleaved stereo frames in place; untouched while the unit is off.
void render(BassBoost& boost, float* buffer, uint32_t frames);

// Zeroes the input and output memories of both sides; the coefficients stay.
void clear(BassBoost& boost);

}  // namespace qlt
