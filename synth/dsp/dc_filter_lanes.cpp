/*
 * Runs several voices' DC blockers at once: their buffers are interleaved into the scratch block,
 * each vector of lanes takes dcFilterStep in place, and the results are deinterleaved back. Each
 * lane's previous input and output are gathered into vectors before the block and scattered back
 * after it. The lane width chooses the AVX2 or the 4-wide path, and the vector count chooses a
 * template instance.
 */
#include "synth/dsp/dc_filter_lanes.h"

#include "synth/dsp/lanes.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

// The blocker's step (dcFilterStep) in lanes, on a lane-interleaved block in place. kVectors
// (1, 2 or 4) independent vectors per step, as in the filter lanes.
template <typename V, int kVectors>
[[gnu::always_inline]] inline void dcLanes(DcFilter* const filters[], int lanes, float r,
                                           float* block, uint32_t count) {
  constexpr int kWidth = kLaneCount<V>;
  // Zeroed so that lane slots beyond `lanes` start from a rest state; they are computed but never
  // written back.
  V x1[kVectors]{}, y1[kVectors]{};
  for (int l = 0; l < lanes; ++l) {
    x1[l / kWidth][l % kWidth] = filters[l]->leftInput;
    y1[l / kWidth][l % kWidth] = filters[l]->leftOutput;
  }
  for (uint32_t n = 0; n < count; ++n) {
    // The kVectors chains do not depend on one another, so their latencies overlap.
    for (int j = 0; j < kVectors; ++j) {
      // Layout per sample: kVectors vectors of kWidth floats. For example, with width 4 and 2
      // vectors, sample 3's second vector starts at (3 × 2 + 1) × 4 = 28.
      float* sample = block + (n * kVectors + j) * kWidth;
      V x;
      loadLanes(x, sample);
      dcFilterStep(x, r, x1[j], y1[j]);
      storeLanes(sample, x);
    }
  }
  for (int l = 0; l < lanes; ++l) {
    filters[l]->leftInput = x1[l / kWidth][l % kWidth];
    filters[l]->leftOutput = y1[l / kWidth][l % kWidth];
  }
}

void narrowLanes(DcFilter* const filters[], int lanes, int vectors, float r, float* block,
                 uint32_t count) {
  // Any count other than kMaxVectors or 2 takes the single-vector instance.
  if (vectors == kMaxVectors) {
    dcLanes<Lanes4, kMaxVectors>(filters, lanes, r, block, count);
  } else if (vectors == 2) {
    dcLanes<Lanes4, 2>(filters, lanes, r, block, count);
  } else {
    dcLanes<Lanes4, 1>(filters, lanes, r, block, count);
  }
}

#if defined(__x86_64__)
// Only this function is compiled for AVX2, and it is called only when the shape is kWideLanes
// wide.
[[gnu::target("avx2")]] void wideLanes(DcFilter* const filters[], int lanes, int vectors, float r,
                                       float* block, uint32_t count) {
  if (vectors == kMaxVectors) {
    dcLanes<Lanes8, kMaxVectors>(filters, lanes, r, block, count);
  } else if (vectors == 2) {
    dcLanes<Lanes8, 2>(filters, lanes, r, block, count);
  } else {
    dcLanes<Lanes8, 1>(filters, lanes, r, block, count);
  }
}
#endif

}  // namespace

void renderMonoLanes(DcFilter* const filters[], float* const buffers[], int lanes, int width,
                     uint32_t count, const SynthRates& rates, float* block) {
  const LaneShape shape = laneShape(lanes, width);
  // The number of lane slots across all vectors, which sets how far apart consecutive samples lie
  // in the block.
  const int all = shape.width * shape.vectors;
  interleaveLanes(buffers, lanes, all, count, block);
#if defined(__x86_64__)
  if (shape.width == kWideLanes) {
    wideLanes(filters, lanes, shape.vectors, rates.dcCoefficient, block, count);
  } else {
    narrowLanes(filters, lanes, shape.vectors, rates.dcCoefficient, block, count);
  }
#else
  narrowLanes(filters, lanes, shape.vectors, rates.dcCoefficient, block, count);
#endif
  deinterleaveLanes(block, lanes, all, count, buffers);
}

}  // namespace qlt
