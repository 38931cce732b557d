// One-pole DC blocker, in a mono form (the voice) and a stereo form (the channel strip and the
// master bus): y = x − x1 + R × y1 with R = `dcCoefficient` (0.9971429 at 44100 Hz, a corner
// near 20 Hz).
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct DcFilter {
  float leftInput, leftOutput;  // previous input and output; the mono form uses these
  float rightInput, rightOutput;
};

void init(DcFilter& filter);

// `count` mono samples from `input` into `output` (which may be the same buffer).
void renderMono(DcFilter& filter, const float* input, float* output, uint32_t count,
                const SynthRates& rates);

// `count` interleaved stereo frames from `input` into `output` (which may be the same); each
// side keeps its own previous input and output.
void renderStereo(DcFilter& filter, const float* input, float* output, uint32_t count,
                  const SynthRates& rates);

}  // namespace qlt
