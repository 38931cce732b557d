#include "synth/fx/reverb.h"

namespace qlt {

void init(Reverb& reverb) { reverb = Reverb{}; }

void set(Reverb&, const float*, const SynthRates&) {}

void render(Reverb&, const float*, float*, uint32_t) {}

void clear(Reverb&) {}

}  // namespace qlt
