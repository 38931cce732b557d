#include "synth/dsp/math.h"

#include <cmath>

namespace qlt {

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

// The library's exp2f is correctly rounded for the arguments the engine uses.
float exp2(float x) { return std::exp2f(x); }

float power(float base, float exponent) { return exp2(exponent * std::log2f(base)); }

uint32_t noteIncrement(float note, float middleCIncrement) {
  const float octaves = (note - 60.0f) * 0.0833333358168602f;
  return static_cast<uint32_t>(roundToInt(exp2(octaves) * middleCIncrement));
}

}  // namespace qlt
