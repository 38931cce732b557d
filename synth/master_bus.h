// The master bus: reverb and master delay added to the mix, DC filter, low cut and high cut,
// compressor; and the level meters of the channels and the master.
#pragma once

#include <cstdint>

namespace qlt {

struct Synth;

// Derives the master bus settings from the stored global parameters.
void configureMasterBus(Synth& synth);

// Finishes one block of `frames` frames in mainMix and updates the master meter.
void renderMasterBus(Synth& synth, uint32_t frames);

// Updates channel `channel`'s meter from channelBuffer as the strip left it.
void updateChannelMeter(Synth& synth, int channel, uint32_t frames);

// The master's low cut and then high cut on `frames` stereo frames in place, with the
// coefficients and states kept in the instance.
void renderCuts(Synth& synth, float* mix, uint32_t frames);

// Peak meters (`meterMode` 0): per frame the larger of the meter and |sample|, then × 0.9999,
// side by side. Otherwise mean square: the block's sum of squares ÷ `frames`, no root.
void updateMeter(float* meter, const float* frames, uint32_t count, uint32_t meterMode);

}  // namespace qlt
