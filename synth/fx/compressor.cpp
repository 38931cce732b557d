#include "synth/fx/compressor.h"

namespace qlt {

void init(Compressor& compressor) { compressor.mode = 2; }

void set(Compressor&, const float*, const SynthRates&) {}

void render(Compressor&, float*, uint32_t, float*) {}

}  // namespace qlt
