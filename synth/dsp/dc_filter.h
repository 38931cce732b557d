// One-pole DC blocker, in a mono form (the voice) and a stereo form (the channel strip and the
// master bus).
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct DcFilter {
  float leftInput, leftOutput;    // previous input and output; the mono form uses these
  float rightInput, rightOutput;
};

void init(DcFilter& filter);

// `count` mono samples from `input` into `output` (which may be the same buffer).
void renderMono(DcFilter& filter, const float* input, float* output, uint32_t count,
                const SynthRates& rates);

// `count` interleaved stereo frames from `input` into `output` (which may be the same).
void renderStereo(DcFilter& filter, const float* input, float* output, uint32_t count,
                  const SynthRates& rates);

}  // namespace qlt
