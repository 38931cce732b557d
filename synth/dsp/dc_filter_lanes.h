// Several voices' DC blockers side by side, one per lane: the one-pole recursion is serial
// within a voice, so 4 or 8 voices run in about the time of one. Each lane computes exactly
// what renderMono computes for its filter.
#pragma once

#include <cstdint>

#include "synth/dsp/dc_filter.h"
#include "synth/rates.h"

namespace qlt {

// Runs `lanes` (1 … kMaxVectors × width) mono DC filters in place on buffers[l], `count` samples
// each, in vectors of `width` (4 or 8, as usableLaneWidth gave it) lanes as laneShape says. `block`
// holds count × kMaxLanes floats of scratch.
void renderMonoLanes(DcFilter* const filters[], float* const buffers[], int lanes, int width,
                     uint32_t count, const SynthRates& rates, float* block);

}  // namespace qlt
