#include "synth/dsp/math.h"

#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "synth/constants.h"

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

bool allFinite(const float* samples, uint32_t count) {
  // An exponent of all ones marks both infinity and NaN. The flags are or-ed together as
  // integers, so the loop has no branch and no float comparison to keep in order.
  uint32_t bad = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bad |= (std::bit_cast<uint32_t>(samples[i]) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

void silence(float* samples, uint32_t count, uint32_t stride) {
  for (uint32_t i = 0; i < count; ++i) samples[i * stride] = 0.0f;
}

namespace {

// One operation of single-precision arithmetic with a double constant: the exact operands,
// the result rounded to float.
inline float f(double value) { return static_cast<float>(value); }

}  // namespace

// The library's exp2f is correctly rounded for the arguments the engine uses.
float exp2(float x) { return std::exp2f(x); }

float power(float base, float exponent) { return exp2(exponent * std::log2f(base)); }

float approxSin(float x) {
  float r = std::fmod(x, kTwoPiFloat);  // truncating remainder, exact, sign of x
  // A negative remainder (a phase-modulated sine driven below zero) is brought into
  // [0, 2π) first, so that every argument is folded into the polynomial's range.
  if (r < 0.0f) r += kTwoPiFloat;
  float z;
  if (r <= kHalfPiFloat) {
    z = r;
  } else if (r <= kThreeHalfPiFloat) {
    z = kPiFloat - r;
  } else {
    z = r - kTwoPiFloat;
  }
  return z * sinePolynomial(z);
}

float approxAtan(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float a = std::bit_cast<float>(bits & 0x7fffffffu);
  const float a2 = a * a;
  float t;
  if (((bits >> 23) & 0xffu) >= 127u) {  // |x| ≥ 1
    const float numerator = a * f(a2 + 0.431597974);
    const float denominator = f(f(a2 * a2 + f(0.76443945 * a2)) + 0.05831938);
    // Beyond about 2^32 the fraction (about 1/a) is below half a unit of π/2, but a⁴
    // overflows single precision and would turn a large finite argument into ∞/∞: the result
    // is π/2 itself there. An infinite or undefined argument still gives NaN.
    t = denominator == INFINITY && a < INFINITY ? f(kHalfPi) : f(kHalfPi - numerator / denominator);
  } else {
    const float numerator = a * f(1.0 + f(0.43157974 * a2));
    const float denominator = f(f(1.0 + f(0.76443945 * a2)) + f(0.05831938 * f(a2 * a2)));
    t = numerator / denominator;
  }
  return (bits & 0x80000000u) ? -t : t;
}

uint32_t noteIncrement(float note, float middleCIncrement) {
  const float octaves = (note - 60.0f) * 0.0833333358168602f;
  return static_cast<uint32_t>(roundToInt(exp2(octaves) * middleCIncrement));
}

}  // namespace qlt
