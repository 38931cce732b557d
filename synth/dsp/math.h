// Numeric helpers shared by every signal unit of the synthesizer. The approximations here are
// part of the sound: the units use them, not the library functions.
//
// Arithmetic is single precision. Where a constant is written as a double it is used at that
// value, but each intermediate result is rounded to float, as a single-precision unit would.
#pragma once

#include <bit>
#include <cstdint>

namespace qlt {

// Float to 32-bit integer, rounded to nearest with ties to even. A value outside the signed
// 32-bit range, or not a number, gives 0x80000000 (INT32_MIN): the result of the processor's
// own single-precision conversion under round-to-nearest. Every float-to-integer conversion
// of the engine goes through here.
int32_t roundToInt(float value);

// The same for a 64-bit float (the player's time and length arithmetic).
int32_t roundToInt(double value);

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

// Sine of x radians: the remainder by 2π folded into [−π/2, π/2], then the odd polynomial of
// degree 7 above. Error below 7e-6.
float approxSin(float x);

// Arctangent of x by a rational approximation in two branches, |x| < 1 and |x| ≥ 1; odd.
// Error below 2e-5.
float approxAtan(float x);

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
