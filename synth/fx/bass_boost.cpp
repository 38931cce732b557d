#include "synth/fx/bass_boost.h"

namespace qlt {

void set(BassBoost&, float, const SynthRates&) {}

void render(BassBoost&, float*, uint32_t) {}

}  // namespace qlt
