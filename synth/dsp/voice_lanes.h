// The signal chains of several voices at once: each voice's oscillators and distortion run on
// their own, while the serial recursions (the filters, grouped by mode, and the DC filter) run
// side by side in lanes. Every voice's block comes out exactly as renderChain makes it.
#pragma once

#include <cstdint>

#include "synth/dsp/voice.h"
#include "synth/rates.h"

namespace qlt {

// Runs the chains of `count` voices (0 … 64): voice i from its oscillators into mono[i], with
// second[i] as its parallel-routing buffer, as renderChain(voices[i], mono[i], second[i], …)
// does; mixable[i] gets what renderChain returns. `width` is the lane width (1 runs
// renderChain voice by voice); `block` holds frames × kMaxLanes floats of scratch.
void renderChains(SynthVoice* const voices[], float* const mono[], float* const second[],
                  bool mixable[], int count, uint32_t frames, const float* auxBusA,
                  const float* auxBusB, const SynthRates& rates, int width, float* block);

}  // namespace qlt
