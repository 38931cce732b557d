#include "synth/dsp/filter.h"

#include <cmath>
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

namespace {

// Keeps the stable share of the two slightly above 1 so that rounding in the edge's own
// computation cannot put a held coefficient on the wrong side of it.
constexpr float kEdgeMargin = 0.9990234375f;  // 1 − 2^−10

}  // namespace

float stableStateVariableCutoff(float cutoff, float damping) {
  // One pass maps (low, band) through a matrix with determinant 1 − qF and trace
  // 2 − qF − F²; both eigenvalues lie inside the unit circle exactly when qF < 2 and
  // F² + 2qF < 4, that is (for q ≥ 0) when F < √(q² + 4) − q: 2 undamped, 1.236 at q = 1.
  const float edge = (std::sqrt(damping * damping + 4.0f) - damping) * kEdgeMargin;
  return cutoff < edge ? cutoff : edge;
}

void set(Filter& filter, std::span<const float, FilterParams::kCount> params,
         const SynthRates& rates) {
  filter.mode = roundToInt(params[FilterParams::kMode]);
  const float cutoff = curve10(params[FilterParams::kCutoff] * 0.0078125f) * rates.srRatio;
  const float resonance = params[FilterParams::kResonance] * 0.0078125f;
  if (filter.mode < static_cast<int32_t>(FilterMode::LadderLowPass)) {
    // A resonance above 128 (a raw patch byte) would make the damping negative, and a cutoff
    // much above 128 (or a low sample rate) would put F beyond the recursion's stable range:
    // either grows without bound. Both are held at the edge of the stable range; every value
    // the parameters reach within 0 … 128 at 44100 Hz lies inside it and is untouched.
    float damping = 1.0f - resonance;
    if (damping < 0.0f) damping = 0.0f;
    filter.damping = damping;
    filter.cutoff = stableStateVariableCutoff(cutoff, damping);
  } else {
    // w = F/4; the stage coefficient G = w + 0.8 w (1 − w) bends the tuning towards the top
    // of the range. The resonance's gain factor grows as the cutoff falls, from 2.33 at
    // cutoff 127 to 3.8 at the bottom, so k = 4 × resonance/128 × that factor. G reaches 1 at
    // w = 1, where the stage pole a = 1 − 2G would leave the unit circle: a cutoff that far up
    // (only raw patch bytes above 128 or low sample rates get there; 128 gives w = 0.25) is
    // held just below it.
    float w = cutoff * 0.5f * 0.5f;
    if (w > kEdgeMargin) w = kEdgeMargin;
    const float gain = w + 0.8f * w * (1.0f - w);
    const float open = 1.0f - w;
    filter.ladderGain = gain;
    filter.ladderPole = 1.0f - 2.0f * gain;
    filter.ladderFeedback = 4.0f * resonance * (1.0f + 0.5f * open * (5.6f * (open * open) + w));
  }
}

namespace {

// A state beyond ±kFilterStateLimit, or one that is not a number, marks a runaway.
inline bool withinStateLimit(float state) { return std::fabs(state) <= kFilterStateLimit; }

// The state-variable filter, run twice per sample on the same input. The guard is added to
// the input and taken off the low-pass state once per sample, so that neither state decays
// into denormal numbers on silence.
template <FilterMode kMode>
void renderStateVariable(Filter& filter, const float* input, float* output, uint32_t count) {
  const float f = filter.cutoff;
  const float q = filter.damping;
  const ptrdiff_t stride = filter.stride;
  float* const first = output;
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
  if (!withinStateLimit(low) || !withinStateLimit(band)) {
    low = band = 0.0f;
    silence(first, count, static_cast<uint32_t>(stride));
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
  float* const first = output;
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
  if (!withinStateLimit(s1) || !withinStateLimit(s2) || !withinStateLimit(s3) ||
      !withinStateLimit(s4)) {
    previous = s1 = s2 = s3 = s4 = 0.0f;
    silence(first, count, static_cast<uint32_t>(stride));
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
