// The synthesizer's filter: a state-variable filter (low, band, high, notch, peak) or a
// four-stage ladder (low-pass, and high-pass as input minus low-pass), each run twice per
// sample. Works in place or between buffers, on a mono buffer or one side of a stereo one.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

enum class FilterMode : int32_t {
  Bypass = 0,
  LowPass = 1,
  BandPass = 2,
  HighPass = 3,
  Notch = 4,  // high + low
  Peak = 5,   // high + band + low: the input plus a resonant lift around the cutoff
  LadderLowPass = 6,
  LadderHighPass = 7,  // input minus the ladder's low-pass
};

struct Filter {
  // FilterMode, kept an integer: a raw patch byte reaches values outside 0 … 7, which render
  // as Bypass.
  int32_t mode;
  float cutoff;          // state-variable frequency coefficient F, 2^−10 … about 0.95
  float damping;         // state-variable damping q, 1 (none) … 0 (self-oscillating)
  float ladderPole;      // ladder stage feedback a = 1 − 2G
  float ladderGain;      // ladder stage input G
  float ladderFeedback;  // ladder resonance feedback k, 0 … 15.2
  float svfLow;
  float svfBand;
  float ladderInput;  // previous input sample
  float ladderStage1, ladderStage2, ladderStage3, ladderStage4;
  int32_t stride;  // floats between successive samples: 1 mono, 2 one side of stereo
};

// The largest magnitude a filter state may reach. A state beyond it, or one that is not a
// number, means the filter has run away: the cubic clip of the ladder turns round beyond ±√6
// and grows without bound beyond ±√12, so a strongly driven, resonant ladder can leave every
// bound within a few samples, and any recursion fed an unbounded input follows it. Such a
// filter is cleared at the end of the block and its output for that block silenced. Filters
// playing music stay far inside: resonant ladders driven hard settle below about 60.
inline constexpr float kFilterStateLimit = 65536.0f;

// The state-variable cutoff coefficient F held inside the recursion's stable range for the
// damping q (0 … 1): F itself when F² + 2qF stays below 4, otherwise just below that edge.
float stableStateVariableCutoff(float cutoff, float damping);

// Clears the states; stride 1. Mode and coefficients are left alone.
void init(Filter& filter);

// Three parameter values: mode, cutoff, resonance (each 0 … 128). Cutoff 0 gives F = 2^−10,
// 64 gives 2^−5, 127 gives 0.9473 at 44100 Hz (scaled by `srRatio` at other rates). The
// state-variable modes (below 6) refresh only their coefficients, the ladder modes (6 and
// up) only theirs.
void set(Filter& filter, std::span<const float, FilterParams::kCount> params,
         const SynthRates& rates);

// Filters `count` samples from `input` into `output` (the same buffer for in place); both
// advance by `stride` floats per sample. A filter whose states leave ±kFilterStateLimit (or
// are not numbers) by the end of the block is cleared and writes silence for the block.
// Bypass copies `count` consecutive floats, or nothing when input and output are the same
// buffer.
void render(Filter& filter, const float* input, float* output, uint32_t count);

}  // namespace qlt
