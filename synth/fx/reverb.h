// The master reverb: mono in, stereo out. Per side four parallel feedback combs with one-pole
// damping in their loops, two all-passes in series and a one-pole high-pass, the two sides with
// slightly different delay lengths.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct Reverb {
  float gains[6];  // combs 1 … 4, all-passes 1 and 2
  float inputGain;
  float combLowPass;  // low-pass coefficient inside the comb loops; 1 = no damping
  float lowCut;       // coefficient of the output high-pass
  int32_t positions[12];  // left combs 1 … 4, left all-passes 1, 2, then the right side
  float combStates[8];    // left combs 1 … 4, right combs 1 … 4
  float highPass[2];      // left, right
  // The twelve delay lines, each as long as its delay, in the order of `positions`.
  float lines[6975 + 6974];
};

// Clears the whole record, gains included.
void init(Reverb& reverb);

// Four parameter values: decay, damping, bass cut, level (each 0 … 128).
void set(Reverb& reverb, const float* params, const SynthRates& rates);

// Reads `frames` mono samples of `input` and adds `frames` stereo frames into `output`.
void render(Reverb& reverb, const float* input, float* output, uint32_t frames);

// Clears positions, filter states and delay lines; the settings stay.
void clear(Reverb& reverb);

}  // namespace qlt
