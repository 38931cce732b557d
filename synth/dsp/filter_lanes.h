// Several voices' filters side by side, one filter per lane: the state-variable and ladder
// recursions are serial within a voice, so running 4 or 8 voices at once costs about what one
// costs. Each lane computes exactly what render(filter, …) computes for its filter.
#pragma once

#include <cstdint>

#include "synth/dsp/filter.h"

namespace qlt {

// True for a filter the lanes run: a mono one (stride 1) in one of the five state-variable
// modes or the two ladders. Bypass (and any mode value beyond the designs) stays with the
// scalar render.
bool runsInLanes(const Filter& filter);

// Filters `count` samples of inputs[l] into outputs[l] (the same buffer for in place) for each
// of `lanes` filters (1 … kMaxVectors × width) that all share one mode for which runsInLanes holds,
// at stride 1, in vectors of `width` (4 or 8, as usableLaneWidth gave it) lanes as laneShape says.
// Exactly as render does per filter: a filter that runs away is cleared and its output block
// silenced. `block` holds count × kMaxLanes floats of scratch.
void renderLanes(Filter* const filters[], const float* const inputs[], float* const outputs[],
                 int lanes, int width, uint32_t count, float* block);

}  // namespace qlt
