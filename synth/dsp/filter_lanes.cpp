#include "synth/dsp/filter_lanes.h"

#include <cmath>

#include "synth/dsp/lanes.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

// The lane forms of the loops in filter.cpp, on a lane-interleaved block in place: sample n
// of lane l at block[n × width + l]. The operations are those of the scalar loops, in their
// order; only the lanes' loads and stores differ.

template <typename V, FilterMode kMode>
[[gnu::always_inline]] inline void stateVariableLanes(Filter* const filters[], int lanes,
                                                      float* block, uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  V f{}, q{}, low{}, band{};
  for (int l = 0; l < lanes; ++l) {
    f[l] = filters[l]->cutoff;
    q[l] = filters[l]->damping;
    low[l] = filters[l]->svfLow;
    band[l] = filters[l]->svfBand;
  }
  for (uint32_t n = 0; n < count; ++n) {
    float* sample = block + n * kWidth;
    V x;
    loadLanes(x, sample);
    x = x + denormalGuard;
    low = low + f * band - denormalGuard;
    V high = x - q * band - low;
    band = band + f * high;
    low = low + f * band;
    high = x - q * band - low;
    band = band + f * high;
    if constexpr (kMode == FilterMode::LowPass) {
      storeLanes(sample, low);
    } else if constexpr (kMode == FilterMode::BandPass) {
      storeLanes(sample, band);
    } else if constexpr (kMode == FilterMode::HighPass) {
      storeLanes(sample, high);
    } else if constexpr (kMode == FilterMode::Notch) {
      const V out = high + low;
      storeLanes(sample, out);
    } else {
      const V out = high + band + low;
      storeLanes(sample, out);
    }
  }
  for (int l = 0; l < lanes; ++l) {
    filters[l]->svfLow = low[l];
    filters[l]->svfBand = band[l];
  }
}

template <typename V, bool kHighPass>
[[gnu::always_inline]] inline void ladderLanes(Filter* const filters[], int lanes, float* block,
                                               uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  V a{}, g{}, k{}, previous{}, s1{}, s2{}, s3{}, s4{};
  for (int l = 0; l < lanes; ++l) {
    const Filter& filter = *filters[l];
    a[l] = filter.ladderPole;
    g[l] = filter.ladderGain;
    k[l] = filter.ladderFeedback;
    previous[l] = filter.ladderInput;
    s1[l] = filter.ladderStage1;
    s2[l] = filter.ladderStage2;
    s3[l] = filter.ladderStage3;
    s4[l] = filter.ladderStage4;
  }
  for (uint32_t n = 0; n < count; ++n) {
    float* sample = block + n * kWidth;
    V x;
    loadLanes(x, sample);
    for (int twice = 0; twice < 2; ++twice) {
      const V u = x + denormalGuard - k * s4;
      const V n1 = a * s1 + g * (u + previous);
      const V n2 = a * s2 + g * (s1 + n1);
      const V n3 = a * s3 + g * (s2 + n2);
      const V n4 = a * s4 + g * (s3 + n3);
      s1 = n1;
      s2 = n2;
      s3 = n3;
      s4 = n4 - n4 * n4 * n4 * 0.1666666716337204f - denormalGuard;
      previous = x;
    }
    if constexpr (kHighPass) {
      const V out = x - s4;
      storeLanes(sample, out);
    } else {
      storeLanes(sample, s4);
    }
  }
  for (int l = 0; l < lanes; ++l) {
    Filter& filter = *filters[l];
    filter.ladderInput = previous[l];
    filter.ladderStage1 = s1[l];
    filter.ladderStage2 = s2[l];
    filter.ladderStage3 = s3[l];
    filter.ladderStage4 = s4[l];
  }
}

template <typename V>
[[gnu::always_inline]] inline void renderModeLanes(Filter* const filters[], int lanes, float* block,
                                                   uint32_t count) {
  switch (static_cast<FilterMode>(filters[0]->mode)) {
    case FilterMode::LowPass:
      stateVariableLanes<V, FilterMode::LowPass>(filters, lanes, block, count);
      break;
    case FilterMode::BandPass:
      stateVariableLanes<V, FilterMode::BandPass>(filters, lanes, block, count);
      break;
    case FilterMode::HighPass:
      stateVariableLanes<V, FilterMode::HighPass>(filters, lanes, block, count);
      break;
    case FilterMode::Notch:
      stateVariableLanes<V, FilterMode::Notch>(filters, lanes, block, count);
      break;
    case FilterMode::Peak:
      stateVariableLanes<V, FilterMode::Peak>(filters, lanes, block, count);
      break;
    case FilterMode::LadderLowPass:
      ladderLanes<V, false>(filters, lanes, block, count);
      break;
    case FilterMode::LadderHighPass:
      ladderLanes<V, true>(filters, lanes, block, count);
      break;
    default:
      break;
  }
}

void renderNarrowLanes(Filter* const filters[], int lanes, float* block, uint32_t count) {
  renderModeLanes<Lanes4>(filters, lanes, block, count);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void renderWideLanes(Filter* const filters[], int lanes, float* block,
                                             uint32_t count) {
  renderModeLanes<Lanes8>(filters, lanes, block, count);
}
#endif

inline bool withinStateLimit(float state) { return std::fabs(state) <= kFilterStateLimit; }

// The end-of-block runaway check of render, per filter.
bool ranAway(const Filter& filter) {
  if (filter.mode < static_cast<int32_t>(FilterMode::LadderLowPass)) {
    return !withinStateLimit(filter.svfLow) || !withinStateLimit(filter.svfBand);
  }
  return !withinStateLimit(filter.ladderStage1) || !withinStateLimit(filter.ladderStage2) ||
         !withinStateLimit(filter.ladderStage3) || !withinStateLimit(filter.ladderStage4);
}

}  // namespace

bool runsInLanes(const Filter& filter) {
  return filter.stride == 1 && filter.mode >= static_cast<int32_t>(FilterMode::LowPass) &&
         filter.mode <= static_cast<int32_t>(FilterMode::LadderHighPass);
}

void renderLanes(Filter* const filters[], const float* const inputs[], float* const outputs[],
                 int lanes, int width, uint32_t count, float* block) {
  interleaveLanes(inputs, lanes, width, count, block);
#if defined(__x86_64__)
  if (width == kWideLanes) {
    renderWideLanes(filters, lanes, block, count);
  } else {
    renderNarrowLanes(filters, lanes, block, count);
  }
#else
  renderNarrowLanes(filters, lanes, block, count);
#endif
  deinterleaveLanes(block, lanes, width, count, outputs);
  for (int l = 0; l < lanes; ++l) {
    Filter& filter = *filters[l];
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
