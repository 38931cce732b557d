/*
 * Picks the lane width from the processor and the QLT_LANES environment variable, maps a voice
 * count to vectors, and moves samples between the voices' buffers and the lane-interleaved block.
 * With SSE2 the moves go four lanes by four samples at a time through a register transpose, with a
 * scalar tail for the last count mod 4 samples. Without SSE2 they go one float at a time.
 */
#include "synth/dsp/lanes.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qlt {

int supportedLaneWidth() {
#if defined(__x86_64__)
  // Checked at run time, so one build runs 8 lanes only on processors that have AVX2.
  return __builtin_cpu_supports("avx2") ? kWideLanes : kNarrowLanes;
#else
  return kScalarLanes;
#endif
}

namespace {

int widthFromEnvironment() {
  const int supported = supportedLaneWidth();
  const char* asked = std::getenv("QLT_LANES");
  if (asked == nullptr) return supported;
  int width = 0;
  if (std::strcmp(asked, "scalar") == 0) width = kScalarLanes;
  if (std::strcmp(asked, "4") == 0) width = kNarrowLanes;
  if (std::strcmp(asked, "8") == 0) width = kWideLanes;
  // A value other than the three recognised strings falls back to the supported width.
  if (width == 0) return supported;
  // Never wider than the processor runs: "8" on an x86-64 processor without AVX2 gives 4.
  return width < supported ? width : supported;
}

}  // namespace

int defaultLaneWidth() {
  // Read once, on the first initialise (when a module opens): a reset message re-initialises
  // on the audio thread, which then only reads the value kept.
  static const int width = widthFromEnvironment();
  return width;
}

int usableLaneWidth(int requested) {
  // Any other request, such as 2, takes the width read from the environment.
  if (requested != kScalarLanes && requested != kNarrowLanes && requested != kWideLanes) {
    return defaultLaneWidth();
  }
  const int supported = supportedLaneWidth();
  return requested < supported ? requested : supported;
}

LaneShape laneShape(int lanes, int width) {
  // Up to four voices always take one 4-wide vector, even at width 8: 3 voices give {4, 1}.
  if (lanes <= kNarrowLanes) return {kNarrowLanes, 1};
  if (lanes <= width) return {width, 1};
  if (lanes <= 2 * width) return {width, 2};
  // From 2 × width + 1 voices on, four vectors: 17 voices at width 8 give rows of 32 floats.
  return {width, kMaxVectors};
}

#if defined(__SSE2__)

// Four lanes' samples n … n + 3 become four rows of the block (and back) through one 4 × 4
// transpose: far fewer moves than a float at a time. Lanes beyond `lanes` read as zeros and
// are never written out.
void interleaveLanes(const float* const inputs[], int lanes, int width, uint32_t count,
                     float* block) {
  // Count rounded down to a multiple of 4 for the transposed loop: count 10 gives 8, and the tail
  // loop takes samples 8 and 9.
  const uint32_t whole = count & ~3u;
  // The padding quads up to `width` are written too, as zeros.
  for (int quad = 0; quad < width; quad += 4) {
    const float* in[4];
    bool real[4];
    for (int i = 0; i < 4; ++i) {
      // Padding lanes get no pointer and are never read; they load as zero.
      real[i] = quad + i < lanes;
      in[i] = real[i] ? inputs[quad + i] : nullptr;
    }
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t n = 0; n < whole; n += 4) {
      __m128 r0 = real[0] ? _mm_loadu_ps(in[0] + n) : zero;
      __m128 r1 = real[1] ? _mm_loadu_ps(in[1] + n) : zero;
      __m128 r2 = real[2] ? _mm_loadu_ps(in[2] + n) : zero;
      __m128 r3 = real[3] ? _mm_loadu_ps(in[3] + n) : zero;
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      // Row n of the block starts at n × width: at width 16, quad 8 of sample 4 starts at 72.
      float* row = block + n * width + quad;
      _mm_storeu_ps(row, r0);
      _mm_storeu_ps(row + width, r1);
      _mm_storeu_ps(row + 2 * width, r2);
      _mm_storeu_ps(row + 3 * width, r3);
    }
    for (uint32_t n = whole; n < count; ++n) {
      for (int i = 0; i < 4; ++i) block[n * width + quad + i] = real[i] ? in[i][n] : 0.0f;
    }
  }
}

void deinterleaveLanes(const float* block, int lanes, int width, uint32_t count,
                       float* const outputs[]) {
  const uint32_t whole = count & ~3u;
  // Only quads holding at least one real lane; nothing is written for padding lanes.
  for (int quad = 0; quad < lanes; quad += 4) {
    float* out[4];
    bool real[4];
    for (int i = 0; i < 4; ++i) {
      real[i] = quad + i < lanes;
      out[i] = real[i] ? outputs[quad + i] : nullptr;
    }
    for (uint32_t n = 0; n < whole; n += 4) {
      const float* row = block + n * width + quad;
      __m128 r0 = _mm_loadu_ps(row);
      __m128 r1 = _mm_loadu_ps(row + width);
      __m128 r2 = _mm_loadu_ps(row + 2 * width);
      __m128 r3 = _mm_loadu_ps(row + 3 * width);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      if (real[0]) _mm_storeu_ps(out[0] + n, r0);
      if (real[1]) _mm_storeu_ps(out[1] + n, r1);
      if (real[2]) _mm_storeu_ps(out[2] + n, r2);
      if (real[3]) _mm_storeu_ps(out[3] + n, r3);
    }
    for (uint32_t n = whole; n < count; ++n) {
      for (int i = 0; i < 4; ++i) {
        if (real[i]) out[i][n] = block[n * width + quad + i];
      }
    }
  }
}

#else

// Without SSE2, the same layout is built one float at a time.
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

#endif

}  // namespace qlt
