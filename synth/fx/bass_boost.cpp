#include "synth/fx/bass_boost.h"

#include <cmath>

#include "synth/dsp/math.h"

namespace qlt {

void set(BassBoost& boost, float amount, const SynthRates& rates) {
  boost.enabled = roundToInt(amount);
  if (boost.enabled == 0) return;  // off: the coefficients keep their last values
  // Low shelf with slope 1 and shelf factor A = 2^(p/128): the gain at 0 Hz is A² (+6 dB at
  // 64, +12.04 dB at 128), A at the 150 Hz corner and 1 at half the sample rate.
  const float a = exp2(amount * 0.0078125f);
  const float sinW = rates.boostSin;
  const float cosW = rates.boostCos;
  const float aPlus = a + 1.0f;
  const float aMinus = a - 1.0f;
  const float beta = sinW * std::sqrt((a * a + 1.0f) - aMinus * aMinus);  // sin ω √(2A)
  const float a0 = aPlus + aMinus * cosW + beta;
  boost.b0 = a * (aPlus - aMinus * cosW + beta) / a0;
  boost.b1 = 2.0f * a * (aMinus - aPlus * cosW) / a0;
  boost.b2 = a * (aPlus - aMinus * cosW - beta) / a0;
  boost.a1 = -2.0f * (aMinus + aPlus * cosW) / a0;
  boost.a2 = (aPlus + aMinus * cosW - beta) / a0;
}

void render(BassBoost& boost, float* buffer, uint32_t frames) {
  if (boost.enabled == 0) return;
  const float b0 = boost.b0, b1 = boost.b1, b2 = boost.b2;
  const float a1 = boost.a1, a2 = boost.a2;
  // The whole block on the left side, then on the right, each with its own memories.
  for (int side = 0; side < 2; ++side) {
    float x1 = boost.x1[side], x2 = boost.x2[side];
    float y1 = boost.y1[side], y2 = boost.y2[side];
    float* sample = buffer + side;
    for (uint32_t n = 0; n < frames; ++n) {
      // The guard keeps the recursion off denormal numbers in silence; it stays in the output
      // as a tiny offset.
      const float x = *sample + denormalGuard;
      const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      *sample = y;
      sample += 2;
    }
    boost.x1[side] = x1;
    boost.x2[side] = x2;
    boost.y1[side] = y1;
    boost.y2[side] = y2;
  }
}

void clear(BassBoost& boost) {
  for (int side = 0; side < 2; ++side) {
    boost.x1[side] = boost.x2[side] = boost.y1[side] = boost.y2[side] = 0.0f;
  }
}

}  // namespace qlt
