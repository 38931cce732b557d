// Floating-point mode of the engine: round to nearest, every exception masked, denormals kept
// (no flush-to-zero: the units add their own guard constant where denormals could arise).
// On x86 both units are set: the SSE unit that does the engine's float arithmetic, and the
// x87 unit (single precision), which the C library's rounding queries read.
// The guard sets that mode for its lifetime and puts the caller's mode back afterwards, so
// the host may run with any mode it likes.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qlt {

class FpModeGuard {
 public:
  FpModeGuard() {
#if defined(__SSE__)
    saved_ = _mm_getcsr();
    // 0x1F80: all six exception masks set, round to nearest, FTZ and DAZ off, flags clear.
    _mm_setcsr(0x1F80u);
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(savedX87_));
    // 0x007F: exceptions masked, 24-bit significand, round to nearest.
    const uint16_t engine = 0x007F;
    __asm__ volatile("fldcw %0" : : "m"(engine));
#endif
#else
    std::feholdexcept(&saved_);
    std::fesetround(FE_TONEAREST);
#endif
  }
  ~FpModeGuard() {
#if defined(__SSE__)
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(savedX87_));
#endif
    _mm_setcsr(saved_);
#else
    std::fesetenv(&saved_);
#endif
  }
  FpModeGuard(const FpModeGuard&) = delete;
  FpModeGuard& operator=(const FpModeGuard&) = delete;

 private:
#if defined(__SSE__)
  uint32_t saved_;
  uint16_t savedX87_ = 0;
#else
  std::fenv_t saved_;
#endif
};

}  // namespace qlt
