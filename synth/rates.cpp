#include "synth/rates.h"

#include <cmath>

#include "synth/constants.h"
#include "synth/dsp/math.h"
#include "synth/fp_mode.h"

namespace qlt {

SynthRates ratesFor(uint32_t sampleRate) {
  FpModeGuard fpMode;
  SynthRates rates{};
  const double sr = sampleRate;
  const double nominal = kOutputSampleRate;  // the rate the constants are defined at
  rates.middleCIncrement = static_cast<float>(261.6255798 * 2147483648.0 / sr);
  rates.srRatio = static_cast<float>(nominal / sr);
  rates.boostSin = static_cast<float>(std::sin(2.0 * kPi * 150.0 / sr));
  rates.boostCos = static_cast<float>(std::cos(2.0 * kPi * 150.0 / sr));
  rates.dcCoefficient = static_cast<float>(1.0 - 126.0 / sr);
  // 128 frames at 44100 Hz; the + 0.5 before rounding to even is part of the rule
  // (128.5 rounds to 128, 139.82 at 48000 Hz to 140).
  rates.blockLength = static_cast<uint32_t>(roundToInt(128.0 * sr / nominal + 0.5));
  rates.blockLengthInv = 1.0f / static_cast<float>(rates.blockLength);
  return rates;
}

}  // namespace qlt
