// A channel's effect strip: DC filter, compressor, bass boost, distortion, chorus and the sends.
#pragma once

#include <cstdint>

#include "synth/dsp/dc_filter.h"
#include "synth/fx/compressor.h"
#include "synth/fx/modulated_delay.h"

namespace qlt {

struct SynthChannel {
  DcFilter dcFilter;
  Compressor compressor;
  ModulatedDelay chorus;
};

// Resets the strip's state; the chorus lines must be attached first.
void init(SynthChannel& channel);

// Buses a strip reads from and sends into, one block each.
struct ChannelBuses {
  float* mainMix;    // stereo frames
  float* auxBusA;    // stereo frames
  float* auxBusB;    // stereo frames
  float* reverbBus;  // mono
  float* delayBus;   // mono
};

// Processes `channelBuffer` (stereo, `frames` frames) in place and adds the channel's sends
// and its volume-scaled output into the buses.
void render(SynthChannel& channel, const float* parameters, float* channelBuffer,
            const ChannelBuses& buses, uint32_t frames);

}  // namespace qlt
