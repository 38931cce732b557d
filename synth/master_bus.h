// The master bus (reverb, delay, DC filter, low and high cut, compressor) and the level meters.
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

}  // namespace qlt
