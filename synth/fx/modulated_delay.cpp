#include "synth/fx/modulated_delay.h"

#include <algorithm>

namespace qlt {

void attach(ModulatedDelay& delay, float* left, float* right, uint32_t mask) {
  delay.left = left;
  delay.right = right;
  delay.mask = mask;
}

void init(ModulatedDelay& delay) {
  std::fill(delay.left, delay.left + delay.mask + 1, 0.0f);
  std::fill(delay.right, delay.right + delay.mask + 1, 0.0f);
  delay.writeIndex = 0;
}

void set(ModulatedDelay&, const float*, const SynthRates&) {}

}  // namespace qlt
