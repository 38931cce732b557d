// Floating-point mode of the engine: round to nearest, every exception masked, denormals kept
// (no flush-to-zero: the units add their own guard constant where denormals could arise).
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
#else
    std::feholdexcept(&saved_);
    std::fesetround(FE_TONEAREST);
#endif
  }
  ~FpModeGuard() {
#if defined(__SSE__)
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
#else
  std::fenv_t saved_;
#endif
};

}  // namespace qlt
