// The floating-point guard the synthesizer's entry points hold: round to nearest with every
// exception masked and flush-to-zero off while it lives, the caller's state back afterwards.
#include "synth/fp_mode.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "synth/dsp/math.h"

namespace qlt {
namespace {

TEST(FpModeGuard, SetsRoundToNearestWithExceptionsMaskedAndRestores) {
  const int saved = std::fegetround();
  std::fesetround(FE_UPWARD);
  {
    FpModeGuard guard;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    volatile float third = 1.0f;
    third = third / 3.0f;
    EXPECT_EQ(third, 0.333333343f);  // nearest, not upward (0.333333373)
    EXPECT_EQ(roundToInt(2.5f), 2);
#if defined(__SSE__)
    EXPECT_EQ(_mm_getcsr() & 0xFFC0u, 0x1F80u);  // every exception masked, no FTZ or DAZ
#endif
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(saved);
}

#if defined(__SSE__)
TEST(FpModeGuard, ClearsFlushToZeroAndUnmaskedExceptionsOfTheCaller) {
  const uint32_t saved = _mm_getcsr();
  // Flush-to-zero and denormals-are-zero on, division by zero unmasked.
  const uint32_t caller = (0x1F80u | 0x8000u | 0x0040u) & ~0x0200u;
  _mm_setcsr(caller);
  {
    FpModeGuard guard;
    EXPECT_EQ(_mm_getcsr() & 0xFFC0u, 0x1F80u);
    volatile float tiny = 1e-38f;
    tiny = tiny * 0.01f;  // a denormal, kept
    EXPECT_GT(tiny, 0.0f);
    volatile float zero = 0.0f;
    volatile float inf = 1.0f / zero;  // masked: no trap
    EXPECT_TRUE(std::isinf(inf));
  }
  EXPECT_EQ(_mm_getcsr() & 0xFFC0u, caller & 0xFFC0u);
  _mm_setcsr(saved);
}
#endif

}  // namespace
}  // namespace qlt
