#include "synth/dsp/filter.h"

namespace qlt {

void init(Filter& filter) {
  filter.svfLow = 0.0f;
  filter.svfBand = 0.0f;
  filter.ladderInput = 0.0f;
  filter.ladderStage1 = filter.ladderStage2 = filter.ladderStage3 = filter.ladderStage4 = 0.0f;
  filter.stride = 1;
}

void set(Filter&, const float*, const SynthRates&) {}

void render(Filter&, const float*, float*, uint32_t) {}

}  // namespace qlt
