/*
 * Runs up to kMaxLanes voices' filters of one shared mode as vector lanes. renderLanes copies each
 * voice's input into a lane-interleaved scratch block and picks the AVX2 or 4-wide routine by the
 * lane shape. That routine picks 1, 2 or 4 vectors and then the recursion for the mode of
 * filters[0]. The recursion loads every filter's coefficients and states into lanes, filters the
 * block in place and stores the states back. The block is then copied out to each voice, and any
 * filter that ran away is cleared and its output silenced.
 */
#include "synth/dsp/filter_lanes.h"

#include <cmath>

#include "synth/dsp/lanes.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

// The lane forms of the loops in filter.cpp, on a lane-interleaved block in place: sample n
// of lane l at block[n × lanes in all + l]. The operations are those of the scalar loops, in
// their order; only the lanes' loads and stores differ. kVectors vectors (1, 2 or 4) run in each
// step: the recursions are latency-bound, so a second independent vector fills the time the
// first one waits.

template <typename V, int kVectors, FilterMode kMode>
[[gnu::always_inline]] inline void stateVariableLanes(Filter* const filters[], int lanes,
                                                      float* block, uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  // Zero-initialised, so the padding lanes beyond `lanes` run with zero coefficients and states on
  // the zero input interleaveLanes gives them; their results are never stored back or copied out.
  V f[kVectors]{}, q[kVectors]{}, low[kVectors]{}, band[kVectors]{};
  for (int l = 0; l < lanes; ++l) {
    // Lane l sits in vector l ÷ width at position l mod width: at width 8, lane 11 is vector 1,
    // position 3.
    const int j = l / kWidth, i = l % kWidth;
    f[j][i] = filters[l]->cutoff;
    q[j][i] = filters[l]->damping;
    low[j][i] = filters[l]->svfLow;
    band[j][i] = filters[l]->svfBand;
  }
  for (uint32_t n = 0; n < count; ++n) {
    for (int j = 0; j < kVectors; ++j) {
      // The block's rows are kVectors × kWidth floats, as renderLanes interleaved them: at width 8
      // with two vectors, vector 1 of sample 3 starts at (3 × 2 + 1) × 8 = 56.
      float* sample = block + (n * kVectors + j) * kWidth;
      V x;
      loadLanes(x, sample);
      x = x + denormalGuard;
      // Two state-variable steps per sample on the same input; the guard rides on the input and is
      // taken off the low state once, in the first step only.
      low[j] = low[j] + f[j] * band[j] - denormalGuard;
      V high = x - q[j] * band[j] - low[j];
      band[j] = band[j] + f[j] * high;
      low[j] = low[j] + f[j] * band[j];
      high = x - q[j] * band[j] - low[j];
      band[j] = band[j] + f[j] * high;
      // The output is chosen at compile time, so the inner loop carries no mode branch; `high` is
      // the second step's.
      if constexpr (kMode == FilterMode::LowPass) {
        storeLanes(sample, low[j]);
      } else if constexpr (kMode == FilterMode::BandPass) {
        storeLanes(sample, band[j]);
      } else if constexpr (kMode == FilterMode::HighPass) {
        storeLanes(sample, high);
      } else if constexpr (kMode == FilterMode::Notch) {
        const V out = high + low[j];
        storeLanes(sample, out);
      } else {
        // Only Peak reaches here, as renderModeLanes instantiates just the five state-variable
        // modes.
        const V out = high + band[j] + low[j];
        storeLanes(sample, out);
      }
    }
  }
  for (int l = 0; l < lanes; ++l) {
    const int j = l / kWidth, i = l % kWidth;
    filters[l]->svfLow = low[j][i];
    filters[l]->svfBand = band[j][i];
  }
}

template <typename V, int kVectors, bool kHighPass>
[[gnu::always_inline]] inline void ladderLanes(Filter* const filters[], int lanes, float* block,
                                               uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  V a[kVectors]{}, g[kVectors]{}, k[kVectors]{}, previous[kVectors]{};
  V s1[kVectors]{}, s2[kVectors]{}, s3[kVectors]{}, s4[kVectors]{};
  for (int l = 0; l < lanes; ++l) {
    const int j = l / kWidth, i = l % kWidth;
    const Filter& filter = *filters[l];
    a[j][i] = filter.ladderPole;
    g[j][i] = filter.ladderGain;
    k[j][i] = filter.ladderFeedback;
    previous[j][i] = filter.ladderInput;
    s1[j][i] = filter.ladderStage1;
    s2[j][i] = filter.ladderStage2;
    s3[j][i] = filter.ladderStage3;
    s4[j][i] = filter.ladderStage4;
  }
  for (uint32_t n = 0; n < count; ++n) {
    for (int j = 0; j < kVectors; ++j) {
      float* sample = block + (n * kVectors + j) * kWidth;
      V x;
      loadLanes(x, sample);
      // Two ladder steps per sample; after the first, `previous` already holds x, so the second
      // step's first stage sees x twice.
      for (int twice = 0; twice < 2; ++twice) {
        const V u = x + denormalGuard - k[j] * s4[j];
        const V n1 = a[j] * s1[j] + g[j] * (u + previous[j]);
        const V n2 = a[j] * s2[j] + g[j] * (s1[j] + n1);
        const V n3 = a[j] * s3[j] + g[j] * (s2[j] + n2);
        const V n4 = a[j] * s4[j] + g[j] * (s3[j] + n3);
        s1[j] = n1;
        s2[j] = n2;
        s3[j] = n3;
        // Only the last stage is clipped, by s − s³/6 (s = 1 gives 0.8333), and the guard added in
        // u is taken off here.
        s4[j] = n4 - n4 * n4 * n4 * 0.1666666716337204f - denormalGuard;
        previous[j] = x;
      }
      if constexpr (kHighPass) {
        const V out = x - s4[j];
        storeLanes(sample, out);
      } else {
        storeLanes(sample, s4[j]);
      }
    }
  }
  // The states go back to each filter, so that its next block continues from them.
  for (int l = 0; l < lanes; ++l) {
    const int j = l / kWidth, i = l % kWidth;
    Filter& filter = *filters[l];
    filter.ladderInput = previous[j][i];
    filter.ladderStage1 = s1[j][i];
    filter.ladderStage2 = s2[j][i];
    filter.ladderStage3 = s3[j][i];
    filter.ladderStage4 = s4[j][i];
  }
}

template <typename V, int kVectors>
[[gnu::always_inline]] inline void renderModeLanes(Filter* const filters[], int lanes, float* block,
                                                   uint32_t count) {
  // filters[0] alone chooses the recursion, which is why every lane must share one mode; any other
  // value leaves the block untouched.
  switch (static_cast<FilterMode>(filters[0]->mode)) {
    case FilterMode::LowPass:
      stateVariableLanes<V, kVectors, FilterMode::LowPass>(filters, lanes, block, count);
      break;
    case FilterMode::BandPass:
      stateVariableLanes<V, kVectors, FilterMode::BandPass>(filters, lanes, block, count);
      break;
    case FilterMode::HighPass:
      stateVariableLanes<V, kVectors, FilterMode::HighPass>(filters, lanes, block, count);
      break;
    case FilterMode::Notch:
      stateVariableLanes<V, kVectors, FilterMode::Notch>(filters, lanes, block, count);
      break;
    case FilterMode::Peak:
      stateVariableLanes<V, kVectors, FilterMode::Peak>(filters, lanes, block, count);
      break;
    case FilterMode::LadderLowPass:
      ladderLanes<V, kVectors, false>(filters, lanes, block, count);
      break;
    case FilterMode::LadderHighPass:
      ladderLanes<V, kVectors, true>(filters, lanes, block, count);
      break;
    default:
      break;
  }
}

// `vectors` (1, 2 or 4) vectors of 4 lanes, or of 8 with AVX2.
void renderNarrowLanes(Filter* const filters[], int lanes, int vectors, float* block,
                       uint32_t count) {
  if (vectors == kMaxVectors) {
    renderModeLanes<Lanes4, kMaxVectors>(filters, lanes, block, count);
  } else if (vectors == 2) {
    renderModeLanes<Lanes4, 2>(filters, lanes, block, count);
  } else {
    renderModeLanes<Lanes4, 1>(filters, lanes, block, count);
  }
}

#if defined(__x86_64__)
// Built for AVX2, so the Lanes8 operations inlined here become 256-bit instructions; it is reached
// only when the shape's width is 8.
[[gnu::target("avx2")]] void renderWideLanes(Filter* const filters[], int lanes, int vectors,
                                             float* block, uint32_t count) {
  if (vectors == kMaxVectors) {
    renderModeLanes<Lanes8, kMaxVectors>(filters, lanes, block, count);
  } else if (vectors == 2) {
    renderModeLanes<Lanes8, 2>(filters, lanes, block, count);
  } else {
    renderModeLanes<Lanes8, 1>(filters, lanes, block, count);
  }
}
#endif

// A NaN compares false, so it counts as beyond the limit.
inline bool withinStateLimit(float state) { return std::fabs(state) <= kFilterStateLimit; }

// The end-of-block runaway check of render, per filter.
bool ranAway(const Filter& filter) {
  // Modes below 6 are state-variable. Only the states of the design that ran are checked, and the
  // ladder's held previous input is not.
  if (filter.mode < static_cast<int32_t>(FilterMode::LadderLowPass)) {
    return !withinStateLimit(filter.svfLow) || !withinStateLimit(filter.svfBand);
  }
  return !withinStateLimit(filter.ladderStage1) || !withinStateLimit(filter.ladderStage2) ||
         !withinStateLimit(filter.ladderStage3) || !withinStateLimit(filter.ladderStage4);
}

}  // namespace

// Stride 1, because the lane moves read and write consecutive floats.
bool runsInLanes(const Filter& filter) {
  return filter.stride == 1 && filter.mode >= static_cast<int32_t>(FilterMode::LowPass) &&
         filter.mode <= static_cast<int32_t>(FilterMode::LadderHighPass);
}

void renderLanes(Filter* const filters[], const float* const inputs[], float* const outputs[],
                 int lanes, int width, uint32_t count, float* block) {
  // For example, 12 lanes at width 8 give two vectors of 8 and rows of 16 floats, the last 4 lanes
  // padding; 3 lanes give one 4-wide vector at either width.
  const LaneShape shape = laneShape(lanes, width);
  // Every input is copied into the scratch block before any output is written, so inputs[l] may
  // equal outputs[l].
  interleaveLanes(inputs, lanes, shape.width * shape.vectors, count, block);
#if defined(__x86_64__)
  if (shape.width == kWideLanes) {
    renderWideLanes(filters, lanes, shape.vectors, block, count);
  } else {
    renderNarrowLanes(filters, lanes, shape.vectors, block, count);
  }
#else
  renderNarrowLanes(filters, lanes, shape.vectors, block, count);
#endif
  deinterleaveLanes(block, lanes, shape.width * shape.vectors, count, outputs);
  for (int l = 0; l < lanes; ++l) {
    Filter& filter = *filters[l];
    // Checked after the copy out, so the silence overwrites what was written for that lane.
    if (!ranAway(filter)) continue;
    // Only the states of the filter's own design: the other design's rest untouched.
    if (filter.mode < static_cast<int32_t>(FilterMode::LadderLowPass)) {
      filter.svfLow = filter.svfBand = 0.0f;
    } else {
      filter.ladderInput = filter.ladderStage1 = filter.ladderStage2 = filter.ladderStage3 =
          filter.ladderStage4 = 0.0f;
    }
    silence(outputs[l], count, 1);
  }
}

}  // namespace qlt
