#include "synth/master_bus.h"

#include <cmath>

#include "synth/dsp/math.h"
#include "synth/synth.h"

namespace qlt {

namespace {

// The fixed one-pole cuts: ((byte + 1) ÷ 128)², 1.0 at 127 and 1/16384 at 0, at every rate.
// Each cut's recursion has its pole at 1 − coefficient, stable while the coefficient stays
// below 2: up to byte 180. Higher bytes (the format allows 255) would grow without bound and
// are held at 180.
float cutCoefficient(float byte) {
  constexpr float kLastStableByte = 180.0f;
  const float t = ((byte < kLastStableByte ? byte : kLastStableByte) + 1.0f) / 128.0f;
  return t * t;
}

}  // namespace

// Low cut (first-order high-pass as input minus a one-pole low-pass), then high cut (one-pole
// low-pass), each side with its own states. A high-cut coefficient of exactly 1 passes the
// low cut's output and leaves the high-cut state alone.
void renderCuts(Synth& synth, float* mix, uint32_t frames) {
  const float a = synth.lowCutCoefficient;
  const float b = synth.highCutCoefficient;
  const bool highCutOpen = b == 1.0f;
  float low[2] = {synth.lowCutLeft, synth.lowCutRight};
  float high[2] = {synth.highCutLeft, synth.highCutRight};
  for (uint32_t i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      float& x = mix[2 * i + side];
      const float y = x - low[side];
      low[side] = low[side] + a * y;
      if (highCutOpen) {
        x = y;
      } else {
        high[side] = high[side] + b * (y - high[side]);
        x = high[side];
      }
    }
  }
  synth.lowCutLeft = low[0];
  synth.lowCutRight = low[1];
  synth.highCutLeft = high[0];
  synth.highCutRight = high[1];
}

void configureMasterBus(Synth& synth) {
  const float* g = synth.globalParameters;
  set(synth.reverb, parameterSlice<ReverbParams::kCount>(g, GlobalParams::kReverb), synth.rates);
  set(synth.masterDelay, parameterSlice<ModulatedDelayParams::kCount>(g, GlobalParams::kDelay),
      synth.rates);
  set(synth.masterCompressor,
      parameterSlice<CompressorParams::kCount>(g, GlobalParams::kCompressor), synth.rates);
  synth.lowCutCoefficient = cutCoefficient(g[11]);
  synth.highCutCoefficient = cutCoefficient(g[12]);
}

namespace {

// After a runaway: every state of the bus back to silence (the reverb's clearing takes its
// settings too, so they are derived again) and the block silent.
void clearMasterBus(Synth& synth, uint32_t frames) {
  init(synth.reverb);
  init(synth.masterDelay);
  init(synth.masterDcFilter);
  clear(synth.masterCompressor);
  synth.lowCutLeft = synth.lowCutRight = 0.0f;
  synth.highCutLeft = synth.highCutRight = 0.0f;
  configureMasterBus(synth);
  silence(synth.mainMix, 2 * frames, 1);
}

}  // namespace

void renderMasterBus(Synth& synth, uint32_t frames) {
  float* mix = synth.mainMix;
  // Nothing that is not finite gets in or out: such a block clears the bus and stays silent.
  const bool finiteIn = allFinite(mix, 2 * frames) && allFinite(synth.reverbBus, frames) &&
                        allFinite(synth.delayBus, frames);
  if (finiteIn) {
    render(synth.reverb, synth.reverbBus, mix, frames);
    renderMaster(synth.masterDelay, synth.delayBus, mix, frames);
    renderStereo(synth.masterDcFilter, mix, mix, frames, synth.rates);
    renderCuts(synth, mix, frames);
    render(synth.masterCompressor, mix, frames, synth.voiceBuffer);
  }
  if (!finiteIn || !allFinite(mix, 2 * frames)) clearMasterBus(synth, frames);
  updateMeter(synth.masterMeter, mix, frames, synth.meterMode);
}

void updateChannelMeter(Synth& synth, int channel, uint32_t frames) {
  updateMeter(synth.channelMeters[channel], synth.channelBuffer, frames, synth.meterMode);
}

void updateMeter(float* meter, const float* frames, uint32_t count, uint32_t meterMode) {
  if (meterMode == 0) {
    constexpr float kDecay = 0.9998999834060669f;
    float left = meter[0], right = meter[1];
    for (uint32_t i = 0; i < count; ++i) {
      left = std::fmax(left, std::fabs(frames[2 * i])) * kDecay;
      right = std::fmax(right, std::fabs(frames[2 * i + 1])) * kDecay;
    }
    meter[0] = left;
    meter[1] = right;
  } else {
    float left = 0.0f, right = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
      left += frames[2 * i] * frames[2 * i];
      right += frames[2 * i + 1] * frames[2 * i + 1];
    }
    meter[0] = left / static_cast<float>(count);
    meter[1] = right / static_cast<float>(count);
  }
}

}  // namespace qlt
