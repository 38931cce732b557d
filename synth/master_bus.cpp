#include "synth/master_bus.h"

#include <cmath>

#include "synth/dsp/math.h"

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
void renderCuts(MasterBus& bus, float* mix, uint32_t frames) {
  const float a = bus.lowCutCoefficient;
  const float b = bus.highCutCoefficient;
  const bool highCutOpen = b == 1.0f;
  float low[2] = {bus.lowCutLeft, bus.lowCutRight};
  float high[2] = {bus.highCutLeft, bus.highCutRight};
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
  bus.lowCutLeft = low[0];
  bus.lowCutRight = low[1];
  bus.highCutLeft = high[0];
  bus.highCutRight = high[1];
}

void init(MasterBus& bus) {
  init(bus.reverb);
  init(bus.delay);
  init(bus.compressor);
  init(bus.dcFilter);
}

void set(MasterBus& bus, GlobalParameters globals, const SynthRates& rates) {
  const float* g = globals.data();
  set(bus.reverb, parameterSlice<ReverbParams::kCount>(g, GlobalParams::kReverb), rates);
  set(bus.delay, parameterSlice<ModulatedDelayParams::kCount>(g, GlobalParams::kDelay), rates);
  set(bus.compressor, parameterSlice<CompressorParams::kCount>(g, GlobalParams::kCompressor),
      rates);
  bus.lowCutCoefficient = cutCoefficient(globals[GlobalParams::kLowCut]);
  bus.highCutCoefficient = cutCoefficient(globals[GlobalParams::kHighCut]);
}

namespace {

// After a runaway: every state of the bus back to silence (the reverb's clearing takes its
// settings too, so they are derived again) and the block silent.
void clearAfterRunaway(MasterBus& bus, float* mix, uint32_t frames, GlobalParameters globals,
                       const SynthRates& rates) {
  init(bus.reverb);
  init(bus.delay);
  init(bus.dcFilter);
  clear(bus.compressor);
  bus.lowCutLeft = bus.lowCutRight = 0.0f;
  bus.highCutLeft = bus.highCutRight = 0.0f;
  set(bus, globals, rates);
  silence(mix, 2 * frames, 1);
}

}  // namespace

void render(MasterBus& bus, const MasterBusBuffers& buffers, uint32_t frames,
            GlobalParameters globals, const SynthRates& rates, MeterMode meterMode) {
  float* mix = buffers.mix;
  // Nothing that is not finite gets in or out: such a block clears the bus and stays silent.
  const bool finiteIn = allFinite(mix, 2 * frames) && allFinite(buffers.reverbSend, frames) &&
                        allFinite(buffers.delaySend, frames);
  if (finiteIn) {
    render(bus.reverb, buffers.reverbSend, mix, frames);
    renderMaster(bus.delay, buffers.delaySend, mix, frames);
    renderStereo(bus.dcFilter, mix, mix, frames, rates);
    renderCuts(bus, mix, frames);
    render(bus.compressor, mix, frames, buffers.scratch);
  }
  if (!finiteIn || !allFinite(mix, 2 * frames)) {
    clearAfterRunaway(bus, mix, frames, globals, rates);
  }
  updateMeter(bus.meter, mix, frames, meterMode);
}

void updateMeter(float* meter, const float* frames, uint32_t count, MeterMode mode) {
  if (mode == MeterMode::Peak) {
    constexpr float kDecay = 0.9998999834060669f;
    // fmax of the held peak and the sample, written out so that it is no library call per
    // sample: a NaN on either side gives the other side, as fmax does (the held value can be
    // NaN after a mean-square block of a NaN sample).
    const auto larger = [](float held, float sample) {
      return sample > held || held != held ? sample : held;
    };
    float left = meter[0], right = meter[1];
    for (uint32_t i = 0; i < count; ++i) {
      left = larger(left, std::fabs(frames[2 * i])) * kDecay;
      right = larger(right, std::fabs(frames[2 * i + 1])) * kDecay;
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
