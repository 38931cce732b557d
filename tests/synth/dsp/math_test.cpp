#include "synth/dsp/math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "synth/fp_mode.h"

namespace qlt {
namespace {

constexpr float kHalfPi = 1.5707963705062866f;

TEST(ApproxSin, HitsItsValuesAndStaysCloseToTheSine) {
  EXPECT_EQ(approxSin(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(approxSin(kHalfPi), 0.9999935f);
  EXPECT_FLOAT_EQ(approxSin(4.71238899230957f), -0.9999935f);
  // Within its whole range, including arguments beyond one cycle and negative ones (reduced
  // into [0, 2π) first), the polynomial stays within 1e-5 of the sine.
  for (float x = -20.0f; x <= 20.0f; x += 0.001f) {
    ASSERT_NEAR(approxSin(x), std::sin(static_cast<double>(x)), 1e-5) << x;
  }
}

TEST(ApproxSin, IsContinuousWhereTheFoldingChanges) {
  // Just above π/2 the folded argument is just below π/2, and likewise at 3π/2.
  for (float edge : {kHalfPi, 4.71238899230957f}) {
    const float below = std::nextafter(edge, 0.0f);
    const float above = std::nextafter(edge, 10.0f);
    EXPECT_NEAR(approxSin(below), approxSin(edge), 1e-6f) << edge;
    EXPECT_NEAR(approxSin(above), approxSin(edge), 1e-6f) << edge;
  }
}

// remainderTwoPi must be the library's fmod bit for bit, signed zeros and NaN included; its
// fast path covers |x| < 8 × 2π, so the arguments crowd around the multiples of 2π, both
// signs, and go on past the path's edge to huge values, infinities and NaN.
TEST(RemainderTwoPi, IsTheLibraryRemainderBitForBit) {
  const auto bitsOf = [](float v) { return std::bit_cast<uint32_t>(v); };
  const auto check = [&](float x) {
    const float expected = std::fmod(x, kTwoPiFloat);
    ASSERT_EQ(bitsOf(remainderTwoPi(x)), bitsOf(expected))
        << "x = " << x << " (0x" << std::hex << bitsOf(x) << ")";
  };
  const auto checkBothSigns = [&](float x) {
    check(x);
    check(-x);
  };

  // Every float within 300 units of the last place of k × 2π for k = 0 … 9 (the product
  // rounded to float where it is not one).
  for (int k = 0; k <= 9; ++k) {
    float x = kTwoPiFloat * static_cast<float>(k);
    for (int i = 0; i < 300; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i <= 600; ++i, x = std::nextafter(x, INFINITY)) {
      ASSERT_NO_FATAL_FAILURE(checkBothSigns(x));
    }
  }
  // A stride through every magnitude below 9 × 2π: denormals, small values, the lot.
  const uint32_t top = bitsOf(9.0f * kTwoPiFloat);
  for (uint32_t bits = 0; bits < top; bits += 4099) {
    ASSERT_NO_FATAL_FAILURE(checkBothSigns(std::bit_cast<float>(bits)));
  }
  // Random bit patterns: mostly huge and tiny magnitudes, some NaN.
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = nextRandom(state);
    ASSERT_NO_FATAL_FAILURE(check(std::bit_cast<float>(state)));
  }
  for (float x : {0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f, 100.0f, 16777216.0f,
                  1e30f, std::numeric_limits<float>::max(), INFINITY, NAN,
                  std::bit_cast<float>(0x7fa00001u) /* a signalling NaN */}) {
    ASSERT_NO_FATAL_FAILURE(checkBothSigns(x));
  }
}

TEST(ApproxAtan, HitsItsValuesIsOddAndStaysCloseToTheArctangent) {
  EXPECT_FLOAT_EQ(approxAtan(1.0f), 0.7853946f);
  EXPECT_FLOAT_EQ(approxAtan(10.0f), 1.4711272f);
  EXPECT_FLOAT_EQ(approxAtan(60.0f), 1.5541312f);
  // The branch below 1 has its own numerator constant: the two meet within 3e-6.
  EXPECT_FLOAT_EQ(approxAtan(std::nextafter(1.0f, 0.0f)), 0.7853917f);
  for (float x = 0.0f; x < 1000.0f; x = x * 1.01f + 0.001f) {
    EXPECT_EQ(approxAtan(-x), -approxAtan(x)) << x;
    ASSERT_NEAR(approxAtan(x), std::atan(static_cast<double>(x)), 2e-5) << x;
  }
  EXPECT_FLOAT_EQ(approxAtan(1e30f), 1.5707964f);  // a huge finite argument is no ∞/∞
  EXPECT_FLOAT_EQ(approxAtan(-1e30f), -1.5707964f);
  EXPECT_TRUE(std::isnan(approxAtan(INFINITY)));
  EXPECT_TRUE(std::isnan(approxAtan(NAN)));
  EXPECT_EQ(approxAtan(-0.0f), -0.0f);
}

TEST(NoteIncrement, FollowsTheNoteAndSaturatesAtHalfTheRate) {
  FpModeGuard fpMode;
  const float middleC = static_cast<float>(261.6255798 * 2147483648.0 / 44100.0);
  EXPECT_EQ(noteIncrement(60.0f, middleC), 12740060u);
  EXPECT_EQ(noteIncrement(72.0f, middleC), 2u * 12740060u);
  EXPECT_EQ(noteIncrement(48.0f, middleC), 12740060u / 2);
  // Note 69 is 220 Hz: 220 × 2^32 ÷ 44100 per sample.
  EXPECT_NEAR(noteIncrement(69.0f, middleC), 220.0 * 4294967296.0 / 44100.0, 3.0);
  // From half the sample rate on, the conversion saturates at 2^31.
  EXPECT_EQ(noteIncrement(200.0f, middleC), 0x80000000u);
  EXPECT_EQ(noteIncrement(1000.0f, middleC), 0x80000000u);
}

TEST(Random, GeneratorAndItsFloats) {
  EXPECT_EQ(nextRandom(0), 0x3619636bu);
  EXPECT_EQ(nextRandom(1), 0x0bb38435u + 0x3619636bu);
  EXPECT_EQ(nextRandom(0xffffffffu), 0x3619636bu - 0x0bb38435u);  // modulo 2^32
  EXPECT_EQ(phaseToUnit(0), 0.0f);
  EXPECT_EQ(phaseToUnit(0x80000000u), 0.5f);
  EXPECT_EQ(phaseToUnit(0xffffffffu), 1.0f - 0x1p-23f);  // truncated to 23 bits
  EXPECT_EQ(phaseToUnit(0x1ffu), 0.0f);
  EXPECT_EQ(bipolarRandom(0), -1.0f);
  EXPECT_EQ(bipolarRandom(0x80000000u), 0.0f);
  EXPECT_EQ(bipolarRandom(0xffffffffu), 1.0f - 0x1p-22f);
}

TEST(Curves, MapTheirRanges) {
  EXPECT_EQ(denormalGuard, 0x1p-18f);
  EXPECT_EQ(exp2(0.0f), 1.0f);
  EXPECT_EQ(exp2(-3.0f), 0.125f);
  EXPECT_EQ(exp2(10.0f), 1024.0f);
  EXPECT_FLOAT_EQ(exp2(0.5f), 1.4142135f);
  EXPECT_EQ(curve10(0.0f), 0x1p-10f);
  EXPECT_EQ(curve10(1.0f), 1.0f);
  EXPECT_EQ(curve11(0.0f), 0x1p-11f);
  EXPECT_EQ(curve11(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(power(2.0f, 3.0f), 8.0f);
  EXPECT_FLOAT_EQ(power(10.0f, 0.5f), 3.1622777f);
}

TEST(RoundToInt, RoundsToNearestWithTiesToEven) {
  const std::pair<float, int32_t> cases[] = {{0.5f, 0},
                                             {1.5f, 2},
                                             {2.5f, 2},
                                             {-0.5f, 0},
                                             {-1.5f, -2},
                                             {-2.5f, -2},
                                             {0.49999997f, 0},
                                             {127.6f, 128},
                                             {3.0e9f, INT32_MIN},
                                             {-3.0e9f, INT32_MIN},
                                             {2147483520.0f, 2147483520},
                                             {NAN, INT32_MIN},
                                             {INFINITY, INT32_MIN}};
  for (auto [value, expected] : cases) EXPECT_EQ(roundToInt(value), expected) << value;
  EXPECT_EQ(roundToInt(128.5), 128);
  EXPECT_EQ(roundToInt(139.82), 140);
  EXPECT_EQ(roundToInt(2147483647.4), 2147483647);
  EXPECT_EQ(roundToInt(2147483648.0), INT32_MIN);
}

}  // namespace
}  // namespace qlt
