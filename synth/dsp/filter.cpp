#include "synth/dsp/filter.h"

#include <cstddef>
#include <cstring>

#include "synth/dsp/math.h"

namespace qlt {

void init(Filter& filter) {
  filter.svfLow = 0.0f;
  filter.svfBand = 0.0f;
  filter.ladderInput = 0.0f;
  filter.ladderStage1 = filter.ladderStage2 = filter.ladderStage3 = filter.ladderStage4 = 0.0f;
  filter.stride = 1;
}

void set(Filter& filter, const float* params, const SynthRates& rates) {
  filter.mode = roundToInt(params[0]);
  const float cutoff = curve10(params[1] * 0.0078125f) * rates.srRatio;
  const float resonance = params[2] * 0.0078125f;
  if (filter.mode < static_cast<int32_t>(FilterMode::LadderLowPass)) {
    filter.cutoff = cutoff;
    filter.damping = 1.0f - resonance;
  } else {
    // w = F/4; the stage coefficient G = w + 0.8 w (1 − w) bends the tuning towards the top
    // of the range. The resonance's gain factor grows as the cutoff falls, from 2.33 at
    // cutoff 127 to 3.8 at the bottom, so k = 4 × resonance/128 × that factor.
    const float w = cutoff * 0.5f * 0.5f;
    const float gain = w + 0.8f * w * (1.0f - w);
    const float open = 1.0f - w;
    filter.ladderGain = gain;
    filter.ladderPole = 1.0f - 2.0f * gain;
    filter.ladderFeedback = 4.0f * resonance * (1.0f + 0.5f * open * (5.6f * (open * open) + w));
  }
}

namespace {

// The state-variable filter, run twice per sample on the same input. The guard is added to
// the input and taken off the low-pass state once per sample, so that neither state decays
// into denormal numbers on silence.
template <FilterMode kMode>
void renderStateVariable(Filter& filter, const float* input, float* output, uint32_t count) {
  const float f = filter.cutoff;
  const float q = filter.damping;
  const ptrdiff_t stride = filter.stride;
  float low = filter.svfLow;
  float band = filter.svfBand;
  for (uint32_t n = 0; n < count; ++n) {
    const float x = *input + denormalGuard;
    low = low + f * band - denormalGuard;
    float high = x - q * band - low;
    band = band + f * high;
    low = low + f * band;
    high = x - q * band - low;
    band = band + f * high;
    if constexpr (kMode == FilterMode::LowPass) {
      *output = low;
    } else if constexpr (kMode == FilterMode::BandPass) {
      *output = band;
    } else if constexpr (kMode == FilterMode::HighPass) {
      *output = high;
    } else if constexpr (kMode == FilterMode::Notch) {
      *output = high + low;
    } else {
      *output = high + band + low;
    }
    input += stride;
    output += stride;
  }
  filter.svfLow = low;
  filter.svfBand = band;
}

// The four-stage ladder: each stage averages its input over the last two steps and feeds back
// a share of its own output; the last stage's output passes a cubic soft clip, x − x³/6, which
// bounds the resonance (it is no hard limit: beyond ±√6 it turns the sign around). Stepped
// twice per sample with the same input; the high-pass is the input minus the low-pass.
template <bool kHighPass>
void renderLadder(Filter& filter, const float* input, float* output, uint32_t count) {
  const float a = filter.ladderPole;
  const float g = filter.ladderGain;
  const float k = filter.ladderFeedback;
  const ptrdiff_t stride = filter.stride;
  float previous = filter.ladderInput;
  float s1 = filter.ladderStage1;
  float s2 = filter.ladderStage2;
  float s3 = filter.ladderStage3;
  float s4 = filter.ladderStage4;
  const auto step = [&](float x) {
    const float u = x + denormalGuard - k * s4;
    const float n1 = a * s1 + g * (u + previous);
    const float n2 = a * s2 + g * (s1 + n1);
    const float n3 = a * s3 + g * (s2 + n2);
    const float n4 = a * s4 + g * (s3 + n3);
    s1 = n1;
    s2 = n2;
    s3 = n3;
    s4 = n4 - n4 * n4 * n4 * 0.1666666716337204f - denormalGuard;
    previous = x;
  };
  for (uint32_t n = 0; n < count; ++n) {
    const float x = *input;
    step(x);
    step(x);
    *output = kHighPass ? x - s4 : s4;
    input += stride;
    output += stride;
  }
  filter.ladderInput = previous;
  filter.ladderStage1 = s1;
  filter.ladderStage2 = s2;
  filter.ladderStage3 = s3;
  filter.ladderStage4 = s4;
}

}  // namespace

void render(Filter& filter, const float* input, float* output, uint32_t count) {
  switch (static_cast<FilterMode>(filter.mode)) {
    case FilterMode::LowPass:
      renderStateVariable<FilterMode::LowPass>(filter, input, output, count);
      break;
    case FilterMode::BandPass:
      renderStateVariable<FilterMode::BandPass>(filter, input, output, count);
      break;
    case FilterMode::HighPass:
      renderStateVariable<FilterMode::HighPass>(filter, input, output, count);
      break;
    case FilterMode::Notch:
      renderStateVariable<FilterMode::Notch>(filter, input, output, count);
      break;
    case FilterMode::Peak:
      renderStateVariable<FilterMode::Peak>(filter, input, output, count);
      break;
    case FilterMode::LadderLowPass:
      renderLadder<false>(filter, input, output, count);
      break;
    case FilterMode::LadderHighPass:
      renderLadder<true>(filter, input, output, count);
      break;
    default:
      // Bypass, and any mode value beyond the eight designs (reachable only through
      // modulation or an unusual patch byte): the signal passes unchanged and the states
      // rest. A bypassed filter only ever works on a mono buffer, so it copies `count`
      // consecutive floats whatever the stride.
      if (input != output) std::memmove(output, input, count * sizeof(float));
      break;
  }
}

}  // namespace qlt
