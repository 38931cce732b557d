// One-pole DC blocker, in a mono form (the voice) and a stereo form (the channel strip and the
// master bus): y = x − x1 + R × y1 with R = `dcCoefficient` (0.9971429 at 44100 Hz, a corner
// near 20 Hz).
#pragma once

#include <cstdint>

#include "synth/dsp/math.h"
#include "synth/rates.h"

namespace qlt {

struct DcFilter {
  float leftInput, leftOutput;  // previous input and output; the mono form uses these
  float rightInput, rightOutput;
};

void init(DcFilter& filter);

// One step of the blocker on a float, or on a vector of floats that holds one voice per lane
// (synth/dsp/lanes.h): every lane performs exactly the float's operations, in this order. The
// sample is replaced by the output; by reference, so that no vector is passed by value and no
// calling convention depends on the instruction set.
// Adding and taking off the guard rounds an output below 2^−18 to a multiple of 2^−42 (or
// 2^−41) and flushes anything smaller to zero, so a decaying output never becomes denormal:
// it comes to rest at zero, or at a few steps of 2^−41 (below 1e-10) where R × y1 rounds back
// to y1. Silence after init gives exact zeros.
//
// Every one of the five operations depends on the previous output, and their order is the
// sound, so a filter runs at the latency of that chain (about 20 processor cycles a sample),
// not at its instruction count; only several filters stepped side by side, in lanes, go faster.
template <typename T>
[[gnu::always_inline]] inline void dcFilterStep(T& sample, float r, T& previousInput,
                                                T& previousOutput) {
  const T x = sample;
  const T v = r * previousOutput - previousInput;
  sample = v + x + denormalGuard - denormalGuard;
  previousInput = x;
  previousOutput = sample;
}

// `count` mono samples from `input` into `output` (which may be the same buffer).
void renderMono(DcFilter& filter, const float* input, float* output, uint32_t count,
                const SynthRates& rates);

// `count` interleaved stereo frames from `input` into `output` (which may be the same); each
// side keeps its own previous input and output.
void renderStereo(DcFilter& filter, const float* input, float* output, uint32_t count,
                  const SynthRates& rates);

}  // namespace qlt
