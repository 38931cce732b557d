#include "synth/fx/bass_boost.h"

namespace qlt {

void set(BassBoost&, float, const SynthRates&) {}

}  // namespace qlt
