#include "synth/dsp/dc_filter_lanes.h"

#include "synth/dsp/lanes.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

// The step of dc_filter.cpp in lanes, on a lane-interleaved block in place:
// y = R × y1 − x1 + x, with the guard added and taken off to keep y off denormals.
template <typename V>
[[gnu::always_inline]] inline void dcLanes(DcFilter* const filters[], int lanes, float r,
                                           float* block, uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  V x1{}, y1{};
  for (int l = 0; l < lanes; ++l) {
    x1[l] = filters[l]->leftInput;
    y1[l] = filters[l]->leftOutput;
  }
  for (uint32_t n = 0; n < count; ++n) {
    float* sample = block + n * kWidth;
    V x;
    loadLanes(x, sample);
    const V v = r * y1 - x1;
    const V y = v + x + denormalGuard - denormalGuard;
    x1 = x;
    y1 = y;
    storeLanes(sample, y);
  }
  for (int l = 0; l < lanes; ++l) {
    filters[l]->leftInput = x1[l];
    filters[l]->leftOutput = y1[l];
  }
}

void narrowLanes(DcFilter* const filters[], int lanes, float r, float* block, uint32_t count) {
  dcLanes<Lanes4>(filters, lanes, r, block, count);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void wideLanes(DcFilter* const filters[], int lanes, float r, float* block,
                                       uint32_t count) {
  dcLanes<Lanes8>(filters, lanes, r, block, count);
}
#endif

}  // namespace

void renderMonoLanes(DcFilter* const filters[], float* const buffers[], int lanes, int width,
                     uint32_t count, const SynthRates& rates, float* block) {
  interleaveLanes(buffers, lanes, width, count, block);
#if defined(__x86_64__)
  if (width == kWideLanes) {
    wideLanes(filters, lanes, rates.dcCoefficient, block, count);
  } else {
    narrowLanes(filters, lanes, rates.dcCoefficient, block, count);
  }
#else
  narrowLanes(filters, lanes, rates.dcCoefficient, block, count);
#endif
  deinterleaveLanes(block, lanes, width, count, buffers);
}

}  // namespace qlt
