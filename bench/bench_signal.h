// What the effect benchmarks feed their units.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qlt::bench {

// `floats` values: two detuned sines and a small offset, peaking near ±0.9.
inline std::vector<float> signal(uint32_t floats) {
  std::vector<float> input(floats);
  for (uint32_t i = 0; i < floats; ++i) {
    const float t = static_cast<float>(i);
    input[i] = 0.6f * std::sin(0.05f * t) + 0.25f * std::sin(0.731f * t) + 0.05f;
  }
  return input;
}

}  // namespace qlt::bench
