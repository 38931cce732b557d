#include "synth/fx/modulated_delay.h"

#include <algorithm>

namespace qlt {

void attach(ModulatedDelay& delay, float* ringL, float* ringR, int32_t mask) {
  delay.ringL = ringL;
  delay.ringR = ringR;
  delay.mask = mask;
}

void init(ModulatedDelay& delay) {
  std::fill(delay.ringL, delay.ringL + delay.mask + 1, 0.0f);
  std::fill(delay.ringR, delay.ringR + delay.mask + 1, 0.0f);
  delay.writePos = 0;
  delay.phase = 0;
}

void set(ModulatedDelay&, const float*, const SynthRates&) {}

void render(ModulatedDelay&, float*, uint32_t) {}

void renderMaster(ModulatedDelay&, const float*, float*, uint32_t) {}

}  // namespace qlt
