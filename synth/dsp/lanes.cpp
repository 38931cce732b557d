#include "synth/dsp/lanes.h"

#include <cstdlib>
#include <cstring>

namespace qlt {

int supportedLaneWidth() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") ? kWideLanes : kNarrowLanes;
#else
  return kScalarLanes;
#endif
}

int defaultLaneWidth() {
  const int supported = supportedLaneWidth();
  const char* asked = std::getenv("QLT_LANES");
  if (asked == nullptr) return supported;
  int width = 0;
  if (std::strcmp(asked, "scalar") == 0) width = kScalarLanes;
  if (std::strcmp(asked, "4") == 0) width = kNarrowLanes;
  if (std::strcmp(asked, "8") == 0) width = kWideLanes;
  if (width == 0) return supported;
  return width < supported ? width : supported;
}

int usableLaneWidth(int requested) {
  if (requested != kScalarLanes && requested != kNarrowLanes && requested != kWideLanes) {
    return defaultLaneWidth();
  }
  const int supported = supportedLaneWidth();
  return requested < supported ? requested : supported;
}

LaneShape laneShape(int lanes, int width) {
  if (lanes <= kNarrowLanes) return {kNarrowLanes, 1};
  if (lanes <= width) return {width, 1};
  return {width, 2};
}

void interleaveLanes(const float* const inputs[], int lanes, int width, uint32_t count,
                     float* block) {
  for (int l = 0; l < lanes; ++l) {
    const float* in = inputs[l];
    for (uint32_t n = 0; n < count; ++n) block[n * width + l] = in[n];
  }
  for (int l = lanes; l < width; ++l) {
    for (uint32_t n = 0; n < count; ++n) block[n * width + l] = 0.0f;
  }
}

void deinterleaveLanes(const float* block, int lanes, int width, uint32_t count,
                       float* const outputs[]) {
  for (int l = 0; l < lanes; ++l) {
    float* out = outputs[l];
    for (uint32_t n = 0; n < count; ++n) out[n] = block[n * width + l];
  }
}

}  // namespace qlt
