// Sample-rate dependent constants of the engine, computed by Synth::initialise and read by
// every unit.
#pragma once

#include <cstdint>

namespace qlt {

struct SynthRates {
  float middleCIncrement;  // phase increment of middle C, 261.6255798 Hz × 2^31 ÷ rate
  float srRatio;           // 44100 ÷ rate
  float boostSin;          // sin(2π × 150 Hz ÷ rate), bass boost
  float boostCos;          // cos(2π × 150 Hz ÷ rate)
  float dcCoefficient;     // 1 − 126 ÷ rate, DC filters
  uint32_t blockLength;    // frames per control block: 128 at 44100 Hz
  float blockLengthInv;    // 1 ÷ blockLength, per-block ramps
};

// The constants for `sampleRate` (Hz), computed the same way whatever the caller's
// floating-point mode.
SynthRates ratesFor(uint32_t sampleRate);

}  // namespace qlt
