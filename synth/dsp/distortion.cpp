#include "synth/dsp/distortion.h"

namespace qlt {

void init(Distortion& distortion) {
  distortion.holdPhase = 0;
  distortion.holdLeft = 0.0f;
  distortion.holdRight = 0.0f;
  init(distortion.filterA);
  init(distortion.filterB);
}

void set(Distortion&, const float*, const SynthRates&) {}

void renderMono(Distortion&, const float*, float*, uint32_t) {}

void renderStereo(Distortion&, const float*, float*, uint32_t) {}

}  // namespace qlt
