#include "synth/dsp/dc_filter.h"

namespace qlt {

void init(DcFilter& filter) { filter = DcFilter{}; }

void renderMono(DcFilter&, const float*, float*, uint32_t, const SynthRates&) {}

void renderStereo(DcFilter&, const float*, float*, uint32_t, const SynthRates&) {}

}  // namespace qlt
