#include "synth/fx/compressor.h"

namespace qlt {

void init(Compressor& compressor) { compressor = Compressor{1.0f}; }

void set(Compressor&, const float*, const SynthRates&) {}

}  // namespace qlt
