// Floating-point mode of the engine: round to nearest, every exception masked, denormals kept
// (no flush-to-zero: the units add their own guard constant where denormals could arise).
// The guard sets that mode for its lifetime and puts the caller's mode back afterwards, so
// the host may run with any mode it likes.
//
// On x86 the engine's float arithmetic runs on the SSE unit; the x87 unit's rounding and
// exception masks are set as well, since the C library's rounding queries read them (its
// precision only matters to long double arithmetic, which the engine does not use). Loading
// a control register is slow, and the engine is entered once per sequencer step, so a
// register that already holds the engine's mode is left alone.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qlt {

class FpModeGuard {
 public:
#if defined(__SSE__)
  static constexpr uint32_t kEngineCsr = 0x1F80u;  // masks set, nearest, no FTZ or DAZ
  static constexpr uint32_t kCsrFlags = 0x3Fu;     // sticky exception flags
#if defined(__x86_64__) || defined(__i386__)
  static constexpr uint16_t kX87Mode = 0x0C3Fu;    // rounding bits and exception masks
  static constexpr uint16_t kX87Engine = 0x003Fu;  // nearest, all masked
#endif

  FpModeGuard() {
    saved_ = _mm_getcsr();
    if ((saved_ & ~kCsrFlags) != kEngineCsr) {
      _mm_setcsr(kEngineCsr);
      csrChanged_ = true;
    }
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(savedX87_));
    if ((savedX87_ & kX87Mode) != kX87Engine) {
      const uint16_t engine = static_cast<uint16_t>((savedX87_ & ~kX87Mode) | kX87Engine);
      __asm__ volatile("fldcw %0" : : "m"(engine));
      x87Changed_ = true;
    }
#endif
  }
  ~FpModeGuard() {
#if defined(__x86_64__) || defined(__i386__)
    if (x87Changed_) __asm__ volatile("fldcw %0" : : "m"(savedX87_));
#endif
    if (csrChanged_) _mm_setcsr(saved_);
  }
#else
  FpModeGuard() {
    std::feholdexcept(&saved_);
    std::fesetround(FE_TONEAREST);
  }
  ~FpModeGuard() { std::fesetenv(&saved_); }
#endif
  FpModeGuard(const FpModeGuard&) = delete;
  FpModeGuard& operator=(const FpModeGuard&) = delete;

 private:
#if defined(__SSE__)
  uint32_t saved_;
  bool csrChanged_ = false;
  uint16_t savedX87_ = 0;
  bool x87Changed_ = false;
#else
  std::fenv_t saved_;
#endif
};

}  // namespace qlt
