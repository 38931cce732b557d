#include "synth/dsp/dc_filter.h"

#include "synth/dsp/math.h"

namespace qlt {

void init(DcFilter& filter) { filter = DcFilter{}; }

namespace {

// One step of the blocker. Adding and taking off the guard rounds an output below 2^−18 to a
// multiple of 2^−42 (or 2^−41) and flushes anything smaller to zero, so a decaying output
// never becomes denormal: it comes to rest at zero, or at a few steps of 2^−41 (below 1e-10)
// where R × y1 rounds back to y1. Silence after init gives exact zeros.
//
// Every one of the five operations depends on the previous output, and their order is the
// sound, so a filter runs at the latency of that chain (about 20 processor cycles a sample),
// not at its instruction count: the loops below compile to the chain, a load and a store, with R
// and the guard held in registers. Only several filters stepped side by side go faster.
inline float step(float x, float r, float& previousInput, float& previousOutput) {
  const float v = r * previousOutput - previousInput;
  const float y = v + x + denormalGuard - denormalGuard;
  previousInput = x;
  previousOutput = y;
  return y;
}

}  // namespace

void renderMono(DcFilter& filter, const float* input, float* output, uint32_t count,
                const SynthRates& rates) {
  const float r = rates.dcCoefficient;
  float x1 = filter.leftInput;
  float y1 = filter.leftOutput;
  for (uint32_t n = 0; n < count; ++n) output[n] = step(input[n], r, x1, y1);
  filter.leftInput = x1;
  filter.leftOutput = y1;
}

void renderStereo(DcFilter& filter, const float* input, float* output, uint32_t count,
                  const SynthRates& rates) {
  const float r = rates.dcCoefficient;
  float leftX1 = filter.leftInput;
  float leftY1 = filter.leftOutput;
  float rightX1 = filter.rightInput;
  float rightY1 = filter.rightOutput;
  for (uint32_t n = 0; n < 2 * count; n += 2) {
    output[n] = step(input[n], r, leftX1, leftY1);
    output[n + 1] = step(input[n + 1], r, rightX1, rightY1);
  }
  filter.leftInput = leftX1;
  filter.leftOutput = leftY1;
  filter.rightInput = rightX1;
  filter.rightOutput = rightY1;
}

}  // namespace qlt
