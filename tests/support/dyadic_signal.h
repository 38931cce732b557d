// A stereo test signal of multiples of 1/64 in −1 … +1: with the units' guard constant added,
// every sum and difference a delay or a one-pole forms from such values is exact in float, so
// tests can compare a unit's output with what it must be, sample for sample.
#pragma once

#include <cstddef>
#include <vector>

namespace qlt::test {

// Sample `n` of the signal numbered `seed` (each seed gives a different sequence).
inline float dyadic(size_t n, size_t seed) {
  return static_cast<float>(static_cast<int>((n * (37 + 16 * seed) + 11 * seed) % 129) - 64) /
         64.0f;
}

// `frames` interleaved stereo frames: seed 0 on the left, seed 1 on the right.
inline std::vector<float> stereoSignal(size_t frames) {
  std::vector<float> buffer(2 * frames);
  for (size_t n = 0; n < frames; ++n) {
    buffer[2 * n] = dyadic(n, 0);
    buffer[2 * n + 1] = dyadic(n, 1);
  }
  return buffer;
}

}  // namespace qlt::test
