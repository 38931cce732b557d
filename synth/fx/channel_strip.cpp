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

void set(SynthChannel& channel, std::span<const float, ChannelParams::kCount> p,
         const SynthRates& rates) {
  using P = ChannelParams;
  // Two separate factors of 0.6: one for the volume and the aux sends, one for the reverb and
  // delay sends.
  constexpr float kVolumeScale = 0.6f;
  constexpr float kSendScale = 0.6f;
  channel.volumeGain = p[P::kVolume] * 0.0078125f * kVolumeScale;
  channel.auxAReturnGain = p[P::kAuxAReturn] * 0.0078125f;
  channel.auxBReturnGain = p[P::kAuxBReturn] * 0.0078125f;
  channel.auxASendGain = p[P::kAuxASend] * 0.0078125f * kVolumeScale;
  channel.auxBSendGain = p[P::kAuxBSend] * 0.0078125f * kVolumeScale;
  channel.reverbSendGain = p[P::kReverbSend] * 0.0078125f * kSendScale * channel.volumeGain;
  channel.delaySendGain = p[P::kDelaySend] * 0.0078125f * kSendScale * channel.volumeGain;
  channel.effectOrder = roundToInt(p[P::kEffectOrder]);
  const float* all = p.data();
  set(channel.distortion, parameterSlice<DistortionParams::kCount>(all, P::kDistortion), rates);
  set(channel.chorus, parameterSlice<ModulatedDelayParams::kCount>(all, P::kChorus), rates);
  set(channel.compressor, parameterSlice<CompressorParams::kCount>(all, P::kCompressor), rates);
  set(channel.bassBoost, p[P::kBassBoost], rates);
}

namespace {

// target += source × gain, frame by frame and side by side.
void addScaled(float* target, const float* source, float gain, uint32_t frames) {
  for (uint32_t i = 0; i < 2 * frames; ++i) target[i] += source[i] * gain;
}

// A mono send: the sum of both sides (not their mean) times the gain.
void addSend(float* bus, const float* frames, float gain, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bus[i] += (frames[2 * i] + frames[2 * i + 1]) * gain;
}

// When the block holds a sample that is not finite: clears every state that carries sound
// from block to block (chorus lines included), silences the block and says so.
bool stopRunaway(SynthChannel& channel, float* buffer, uint32_t frames) {
  if (allFinite(buffer, 2 * frames)) return false;
  init(channel);
  clear(channel.compressor);
  clear(channel.bassBoost);
  silence(buffer, 2 * frames, 1);
  return true;
}

}  // namespace

void render(SynthChannel& channel, float* buffer, const ChannelBuses& buses, uint32_t frames,
            float* scratch, const SynthRates& rates) {
  // What lower channels sent this block (a send or return of gain 0 is skipped).
  if (channel.auxAReturnGain != 0.0f)
    addScaled(buffer, buses.auxBusA, channel.auxAReturnGain, frames);
  if (channel.auxBReturnGain != 0.0f)
    addScaled(buffer, buses.auxBusB, channel.auxBReturnGain, frames);

  if (stopRunaway(channel, buffer, frames)) return;

  renderStereo(channel.dcFilterIn, buffer, buffer, frames, rates);
  render(channel.compressor, buffer, frames, scratch);
  render(channel.bassBoost, buffer, frames);
  if (channel.effectOrder == 0) {
    renderStereo(channel.distortion, buffer, buffer, frames);
    renderStereo(channel.dcFilterPost, buffer, buffer, frames, rates);
    render(channel.chorus, buffer, frames);
  } else {
    render(channel.chorus, buffer, frames);
    renderStereo(channel.distortion, buffer, buffer, frames);
    renderStereo(channel.dcFilterPost, buffer, buffer, frames, rates);
  }

  if (stopRunaway(channel, buffer, frames)) return;

  if (channel.reverbSendGain != 0.0f)
    addSend(buses.reverbBus, buffer, channel.reverbSendGain, frames);
  if (channel.delaySendGain != 0.0f) addSend(buses.delayBus, buffer, channel.delaySendGain, frames);
  if (channel.auxASendGain != 0.0f) addScaled(buses.auxBusA, buffer, channel.auxASendGain, frames);
  if (channel.auxBSendGain != 0.0f) addScaled(buses.auxBusB, buffer, channel.auxBSendGain, frames);
  addScaled(buses.mainMix, buffer, channel.volumeGain, frames);
}

}  // namespace qlt
