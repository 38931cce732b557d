// A channel's effect strip: the summed voices of one channel, plus what lower channels sent on
// the aux buses, through DC filter, compressor, bass boost, distortion and chorus, then out to
// the reverb and delay sends, the aux buses and the master mix.
#pragma once

#include <cstdint>
#include <span>

#include "synth/dsp/dc_filter.h"
#include "synth/dsp/distortion.h"
#include "synth/fx/bass_boost.h"
#include "synth/fx/compressor.h"
#include "synth/fx/modulated_delay.h"
#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

struct SynthChannel {
  float volumeGain;      // into the master mix
  float reverbSendGain;  // mono send, already scaled by volumeGain
  float delaySendGain;   // mono send, already scaled by volumeGain
  float auxASendGain;    // stereo sends, not scaled by the volume
  float auxBSendGain;
  float auxAReturnGain;  // aux buses added into the channel
  float auxBReturnGain;
  // The rounded parameter: 0 puts the distortion before the chorus, any other value the chorus
  // first.
  int32_t effectOrder;
  DcFilter dcFilterIn;
  BassBoost bassBoost;
  Distortion distortion;  // stereo
  DcFilter dcFilterPost;
  ModulatedDelay chorus;  // its two 2048-sample lines belong to the synthesizer instance
  Compressor compressor;
};

// Resets the strip's state; the chorus lines must be attached first.
void init(SynthChannel& channel);

// Applies the 29 channel parameter values (patch bytes 59 … 87 plus modulation, 0 … 128).
void set(SynthChannel& channel, std::span<const float, ChannelParams::kCount> params,
         const SynthRates& rates);

// Buses a strip reads from and sends into, one block each.
struct ChannelBuses {
  float* mainMix;    // stereo frames
  float* auxBusA;    // stereo frames
  float* auxBusB;    // stereo frames
  float* reverbBus;  // mono
  float* delayBus;   // mono
};

// Processes `channelBuffer` (stereo, `frames` frames) in place: first the aux buses' returns,
// then DC filter, compressor, bass boost, distortion and chorus; then adds the channel's sends
// and its volume-scaled output into the buses. `scratch` (2 × `frames` floats) is lent to the
// compressor. A block that comes in or goes out not finite clears every state of the strip
// and leaves the buffer silent, with nothing sent.
void render(SynthChannel& channel, float* channelBuffer, const ChannelBuses& buses, uint32_t frames,
            float* scratch, const SynthRates& rates);

}  // namespace qlt
