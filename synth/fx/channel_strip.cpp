#include "synth/fx/channel_strip.h"

#include "synth/dsp/math.h"

namespace qlt {

void init(SynthChannel& channel) {
  init(channel.distortion);
  init(channel.chorus);
  init(channel.compressor);
  init(channel.dcFilterIn);
  init(channel.dcFilterPost);
}

void set(SynthChannel& channel, const float* p, const SynthRates& rates) {
  // Two separate factors of 0.6: one for the volume and the aux sends, one for the reverb and
  // delay sends.
  constexpr float kVolumeScale = 0.6f;
  constexpr float kSendScale = 0.6f;
  channel.volumeGain = p[0] * 0.0078125f * kVolumeScale;
  channel.auxAReturnGain = p[1] * 0.0078125f;
  channel.auxBReturnGain = p[2] * 0.0078125f;
  channel.auxASendGain = p[3] * 0.0078125f * kVolumeScale;
  channel.auxBSendGain = p[4] * 0.0078125f * kVolumeScale;
  channel.reverbSendGain = p[5] * 0.0078125f * kSendScale * channel.volumeGain;
  channel.delaySendGain = p[6] * 0.0078125f * kSendScale * channel.volumeGain;
  channel.effectOrder = roundToInt(p[7]);
  set(channel.distortion, p + 9, rates);
  set(channel.chorus, p + 13, rates);
  set(channel.compressor, p + 20, rates);
  set(channel.bassBoost, p[8], rates);
}

// The strip's effects are not built yet: it passes nothing on.
void render(SynthChannel&, float*, const ChannelBuses&, uint32_t) {}

}  // namespace qlt
