// Modulated delay line: the channels' chorus and flanger, and the master delay.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct ModulatedDelay {
  float* left;       // delay line, left; mask + 1 samples, owned by the Synth instance
  float* right;      // delay line, right
  uint32_t mask;     // line length − 1 (a power of two minus one)
  uint32_t writeIndex;
};

// Hands the unit its two delay lines of mask + 1 samples each.
void attach(ModulatedDelay& delay, float* left, float* right, uint32_t mask);

// Clears the lines and the unit's state.
void init(ModulatedDelay& delay);

// Seven parameter values: mix, feedback, left delay, right delay, modulation rate, depth and
// phase (each 0 … 128).
void set(ModulatedDelay& delay, const float* params, const SynthRates& rates);

}  // namespace qlt
