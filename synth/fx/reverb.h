// The master reverb: mono in, stereo out. Per side four parallel feedback combs with one-pole
// damping in their loops, two all-passes in series and a one-pole high-pass, the two sides with
// slightly different delay lengths. The delay lengths are fixed numbers of samples at every
// sample rate; the gains and coefficients follow the sample rate through `srRatio`.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

struct Reverb {
  static constexpr int kLines = 12;
  // Delay lengths in samples, in the order of `positions` and `lines`: left combs 1 … 4, left
  // all-passes 1 and 2, right combs 1 … 4, right all-passes 1 and 2.
  static constexpr int32_t kLineLengths[kLines] = {1309, 1635, 1811, 1926, 220, 74,
                                                   1327, 1631, 1833, 1901, 205, 77};
  static constexpr int kLineFloats = 6975 + 6974;

  float gains[6];         // combs 1 … 4, all-passes 1 and 2 (both sides), each in [0, 1)
  float inputGain;        // level / 128
  float combLowPass;      // low-pass coefficient inside the comb loops, 0 … 1; 1 = no damping
  float lowCut;           // coefficient of the output high-pass, 0 … 1; 0 = no cut
  int32_t positions[12];  // next slot of each line, 0 … length − 1
  float combStates[8];    // left combs 1 … 4, right combs 1 … 4
  float highPass[2];      // high-pass states (the low-pass part that is taken off), left, right
  // The twelve delay lines back to back, each exactly as long as its delay, in the order of
  // `positions`.
  float lines[kLineFloats];
};

// Clears the whole record, gains included: silent until `set`.
void init(Reverb& reverb);

// Four parameter values, each 0 … 128 (values up to 255 are taken, see below): decay, damping,
// bass cut, level. Decay sets every gain: g = base^((64 / (decay + 1))² × srRatio), so decay 63
// gives the bases themselves, 127 their fourth roots and 0 practically silent combs. Damping
// 128 leaves the comb loops undamped, 0 damps everything; bass cut 0 passes everything, 128
// cuts everything. The delay lines and states are left alone: a change acts on the running
// reverberation.
void set(Reverb& reverb, std::span<const float, ReverbParams::kCount> params,
         const SynthRates& rates);

// Reads `frames` mono samples of `input` and adds `frames` stereo frames into the interleaved
// `output`. A block in which the arithmetic underflowed (a result too small to be a normal
// float) ends with `clear`: its output stands, the next block starts from silence.
void render(Reverb& reverb, const float* input, float* output, uint32_t frames);

// Clears positions, filter states and delay lines; the gains and coefficients stay.
void clear(Reverb& reverb);

}  // namespace qlt
