#include "synth/dsp/math.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qlt {

// The conversions use the current rounding mode; the engine runs under round-to-nearest
// (FpModeGuard), and so does every caller that has not changed the default.
int32_t roundToInt(float value) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  float r = std::nearbyint(value);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(r);
#endif
}

int32_t roundToInt(double value) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
#endif
}

}  // namespace qlt
