#include "synth/dsp/envelope.h"

namespace qlt {

void init(Envelope& envelope) { envelope.stage = static_cast<int32_t>(EnvelopeStage::Off); }

void set(Envelope&, const float*) {}

void tick(Envelope&, int32_t) {}

}  // namespace qlt
