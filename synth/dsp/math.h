// Numeric helpers shared by every signal unit of the synthesizer. The approximations here are
// part of the sound: the units use them, not the library functions.
//
// Arithmetic is single precision. Where a constant is written as a double it is used at that
// value, but each intermediate result is rounded to float, as a single-precision unit would.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "synth/constants.h"

namespace qlt {

// Float to 32-bit integer, rounded to nearest with ties to even. A value outside the signed
// 32-bit range, or not a number, gives 0x80000000 (INT32_MIN): the result of the processor's
// own single-precision conversion under round-to-nearest. Every float-to-integer conversion
// of the engine goes through here. Inline: the bit crusher converts every sample.
//
// The conversions use the current rounding mode; the engine runs under round-to-nearest
// (FpModeGuard), and so does every caller that has not changed the default.
inline int32_t roundToInt(float value) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(value));
#else
  const float r = std::nearbyint(value);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(r);
#endif
}

// The same for a 64-bit float (the player's time and length arithmetic).
inline int32_t roundToInt(double value) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(value));
#else
  const double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(r);
#endif
}

// Added to a recursive unit's input and taken off again further along (or added once to an
// output), so that decaying states never become denormal numbers: 2^−18.
inline constexpr float denormalGuard = 3.814697265625e-06f;

// True when none of `count` consecutive floats is an infinity or not a number. The engine's
// last line of defence: a unit whose block fails this is reset and its block silenced, so that
// a runaway never reaches the strips, the master or the output.
bool allFinite(const float* samples, uint32_t count);

// Zeroes `count` samples `stride` floats apart: a block a unit must not pass on.
void silence(float* samples, uint32_t count, uint32_t stride);

// 2^x, exact to the last bit or two.
float exp2(float x);

// 2^(10 (x − 1)): maps 0 … 1 onto 2^−10 … 1.
inline float curve10(float x) { return exp2(10.0f * (x - 1.0f)); }

// 2^(11 (x − 1)): maps 0 … 1 onto 2^−11 … 1.
inline float curve11(float x) { return exp2(11.0f * (x - 1.0f)); }

// base^exponent for base > 0, as 2^(exponent × log2 base).
float power(float base, float exponent);

// The factor 1 + z² (−0.16666 + z² (0.0083143 + z² (−0.00018542))) of the sine polynomial
// z × factor, for z folded into [−π/2, π/2]; each step rounded to float.
inline float sinePolynomial(float z) {
  const float z2 = z * z;
  float poly = static_cast<float>(z2 * -0.00018542);
  poly = static_cast<float>(0.0083143 + poly);
  poly = z2 * poly;
  poly = static_cast<float>(-0.16666 + poly);
  poly = z2 * poly;
  return 1.0f + poly;
}

// x − n × 2π for the integer n that truncates x ÷ 2π, with the sign of x: bit for bit what
// std::fmod(x, kTwoPiFloat) returns, for every float x (2π meaning kTwoPiFloat throughout).
//
// Phase-modulated sines ask for it every sample, nearly always for |x| below a few cycles, so
// those arguments take a path of at most three subtractions instead of the library call:
// - fmod(x, d) is −fmod(−x, d), both exact, so the remainder of |x| with the sign of x put
//   back (copysign, a bit operation) is the same float, signed zeros included.
// - For 0 ≤ a < 8 × 2π, the steps d = 4 × 2π, 2 × 2π, 2π each subtract d when a ≥ d. Before
//   the step a < 2d, so a subtraction has d ≤ a < 2d, and by Sterbenz's lemma (d/2 ≤ a ≤ 2d)
//   a − d is a float: no rounding. Each d is 2π times a power of two, itself exact. The
//   result is a − n × 2π exactly and lies in [0, 2π), which is the remainder's definition.
// Larger arguments, infinities and NaN (for which a < 8 × 2π is false) go to std::fmod.
inline float remainderTwoPi(float x) {
  constexpr float kOne = kTwoPiFloat;
  constexpr float kTwo = 2.0f * kTwoPiFloat;
  constexpr float kFour = 4.0f * kTwoPiFloat;
  constexpr float kEight = 8.0f * kTwoPiFloat;
  const float a = std::fabs(x);
  if (!(a < kEight)) return std::fmod(x, kTwoPiFloat);
  float r = a >= kFour ? a - kFour : a;
  r = r >= kTwo ? r - kTwo : r;
  r = r >= kOne ? r - kOne : r;
  return std::copysign(r, x);
}

// Sine of x radians: the remainder by 2π folded into [−π/2, π/2], then the odd polynomial of
// degree 7 above. Error below 7e-6. Inline, as the Fm oscillator calls it every sample; the
// fold is written as selects, which compute the same values as branches without mispredicting
// on a modulated phase.
inline float approxSin(float x) {
  float r = remainderTwoPi(x);
  // A negative remainder (a phase-modulated sine driven below zero) is brought into
  // [0, 2π) first, so that every argument is folded into the polynomial's range.
  if (r < 0.0f) r += kTwoPiFloat;
  const float fallingOrLast = r <= kThreeHalfPiFloat ? kPiFloat - r : r - kTwoPiFloat;
  const float z = r <= kHalfPiFloat ? r : fallingOrLast;
  return z * sinePolynomial(z);
}

namespace detail {

// One operation of single-precision arithmetic with a double constant: the exact operands,
// the result rounded to float.
inline float single(double value) { return static_cast<float>(value); }

}  // namespace detail

// Arctangent of x by a rational approximation in two branches, |x| < 1 and |x| ≥ 1; odd.
// Error below 2e-5. Inline: the overdrive shapes every sample with it.
inline float approxAtan(float x) {
  using detail::single;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float a = std::bit_cast<float>(bits & 0x7fffffffu);
  const float a2 = a * a;
  float t;
  if (((bits >> 23) & 0xffu) >= 127u) {  // |x| ≥ 1
    const float numerator = a * single(a2 + 0.431597974);
    const float denominator = single(single(a2 * a2 + single(0.76443945 * a2)) + 0.05831938);
    // Beyond about 2^32 the fraction (about 1/a) is below half a unit of π/2, but a⁴
    // overflows single precision and would turn a large finite argument into ∞/∞: the result
    // is π/2 itself there. An infinite or undefined argument still gives NaN.
    t = denominator == INFINITY && a < INFINITY ? single(kHalfPi)
                                                : single(kHalfPi - numerator / denominator);
  } else {
    const float numerator = a * single(1.0 + single(0.43157974 * a2));
    const float denominator =
        single(single(1.0 + single(0.76443945 * a2)) + single(0.05831938 * single(a2 * a2)));
    t = numerator / denominator;
  }
  return (bits & 0x80000000u) ? -t : t;
}

// A 32-bit phase (one cycle = 2^32) as a float in [0, 1): u ÷ 2^32 truncated to 23 bits.
inline float phaseToUnit(uint32_t u) { return std::bit_cast<float>((u >> 9) | 0x3f800000u) - 1.0f; }

// The same bits as a float in [2, 4).
inline float phaseToTwoFour(uint32_t u) { return std::bit_cast<float>((u >> 9) | 0x40000000u); }

// The next state of the engine's linear congruential generator (modulo 2^32).
inline uint32_t nextRandom(uint32_t state) { return state * 0x0bb38435u + 0x3619636bu; }

// A random state as a float in [−1, 1).
inline float bipolarRandom(uint32_t state) { return phaseToTwoFour(state) - 3.0f; }

// Phase increment per sample of a fractional note number: note 60 sounds at 130.8127899 Hz at
// every sample rate (`middleCIncrement` is scaled by 2^31 while a cycle is 2^32). A note that
// would reach half the sample rate or more gives 0x80000000.
uint32_t noteIncrement(float note, float middleCIncrement);

}  // namespace qlt
