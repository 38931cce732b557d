#include "synth/dsp/lfo.h"

namespace qlt {

void init(Lfo& lfo, uint32_t seed) {
  lfo.phase = 0;
  lfo.lastPhase = 0;
  lfo.randomState = seed;
}

void set(Lfo&, const float*) {}

void noteOn(Lfo& lfo) {
  if (lfo.restart == 0) return;
  lfo.phase = lfo.startPhase;
  lfo.lastPhase = 0xffffffffu;
}

void tick(Lfo&) {}

}  // namespace qlt
