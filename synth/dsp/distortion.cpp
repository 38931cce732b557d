#include "synth/dsp/distortion.h"

#include <array>
#include <cmath>
#include <cstring>

#include "synth/dsp/math.h"

namespace qlt {

namespace {

// Modes 5 … 11 run the filter in mode (value − 4), LowPass … LadderHighPass in the same order.
constexpr int32_t kFilterModeOffset =
    static_cast<int32_t>(DistortionMode::LowPass) - static_cast<int32_t>(FilterMode::LowPass);
static_assert(static_cast<int32_t>(DistortionMode::LadderHighPass) - kFilterModeOffset ==
              static_cast<int32_t>(FilterMode::LadderHighPass));

// One test for the seven filter modes, shared by set and both renderers.
bool isFilterMode(int32_t mode) {
  return mode >= static_cast<int32_t>(DistortionMode::LowPass) &&
         mode <= static_cast<int32_t>(DistortionMode::LadderHighPass);
}

}  // namespace

void init(Distortion& distortion) {
  distortion.holdPhase = 0;
  distortion.holdLeft = 0.0f;
  distortion.holdRight = 0.0f;
  init(distortion.filterA);
  init(distortion.filterB);
}

void set(Distortion& distortion, std::span<const float, DistortionParams::kCount> params,
         const SynthRates& rates) {
  const float parameterA = params[DistortionParams::kParamA];
  const float parameterB = params[DistortionParams::kParamB];
  distortion.mode = roundToInt(params[DistortionParams::kMode]);
  distortion.inputGain = exp2((params[DistortionParams::kDrive] - 32.0f) * 0.0625f);
  const float gain = distortion.inputGain;
  if (isFilterMode(distortion.mode)) {
    // The filter modes follow the distortion's own in FilterMode's order; A is the cutoff, B
    // the resonance.
    std::array<float, FilterParams::kCount> filterParams{};
    filterParams[FilterParams::kMode] = static_cast<float>(distortion.mode - kFilterModeOffset);
    filterParams[FilterParams::kCutoff] = parameterA;
    filterParams[FilterParams::kResonance] = parameterB;
    set(distortion.filterA, filterParams, rates);
    set(distortion.filterB, filterParams, rates);
    return;
  }
  switch (static_cast<DistortionMode>(distortion.mode)) {
    case DistortionMode::Overdrive:
      // Scaled by the exact arctangent of the gain, so that an input of ±1 comes out near
      // ±A/128 whatever the drive.
      distortion.outputGain =
          (parameterA * 0.0078125f) / static_cast<float>(std::atan(static_cast<double>(gain)));
      distortion.bias = (parameterB - 64.0f) * 0.0078125f * 2.0f * gain;
      break;
    case DistortionMode::Clip:
      distortion.outputGain = parameterA * 0.0078125f;
      distortion.bias = (parameterB - 64.0f) * 0.0078125f * 2.0f * gain;
      break;
    case DistortionMode::BitCrush: {
      const float steps = 256.0f * parameterA + 1.0f;
      distortion.crushStep = roundToInt(steps);
      distortion.crushScale = 32768.0f / steps * gain;
      // Shifted as an unsigned pattern: the mask is a bit pattern, B × 512.
      distortion.crushXor =
          static_cast<int32_t>(static_cast<uint32_t>(roundToInt(parameterB)) << 9);
      break;
    }
    case DistortionMode::Decimate:
      // The phase step as a fraction of 2^32, made from half of it: A = 128 asks for a whole
      // 2^31, which saturates to 0x80000000 and doubles to 0, so the unit holds forever.
      distortion.holdRate =
          static_cast<uint32_t>(roundToInt(curve10(parameterA * 0.0078125f) * 2147483648.0f)) << 1;
      break;
    default:
      // Off, and mode values beyond the twelve (reachable only through modulation or an
      // unusual patch byte), which render as Off too: nothing to prepare.
      break;
  }
}

namespace {

// The stateless shapers, over `count` floats: mono samples, or both sides of stereo frames.

void renderOverdrive(const Distortion& distortion, const float* input, float* output,
                     uint32_t count) {
  const float inputGain = distortion.inputGain;
  const float bias = distortion.bias;
  const float outputGain = distortion.outputGain;
  for (uint32_t n = 0; n < count; ++n) {
    output[n] = approxAtan(input[n] * inputGain + bias) * outputGain;
  }
}

void renderClip(const Distortion& distortion, const float* input, float* output, uint32_t count) {
  const float inputGain = distortion.inputGain;
  const float bias = distortion.bias;
  const float outputGain = distortion.outputGain;
  for (uint32_t n = 0; n < count; ++n) {
    float v = input[n] * inputGain + bias;
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    output[n] = v * outputGain;
  }
}

// Rounds the input to one of the steps, scales it back to a 16-bit range, clamps to ±32767
// and XORs the mask in. The product with the step count is a 32-bit product that wraps (only
// for inputs beyond 65536 times full scale); an input whose scaled value leaves the 32-bit
// range converts to 0x80000000 and ends at −32767.
void renderBitCrush(const Distortion& distortion, const float* input, float* output,
                    uint32_t count) {
  const float scale = distortion.crushScale;
  const uint32_t step = static_cast<uint32_t>(distortion.crushStep);
  const int32_t mask = distortion.crushXor;
  for (uint32_t n = 0; n < count; ++n) {
    int32_t i = static_cast<int32_t>(static_cast<uint32_t>(roundToInt(input[n] * scale)) * step);
    if (i > 32767) i = 32767;
    if (i < -32767) i = -32767;
    i ^= mask;
    output[n] = static_cast<float>(i) * 3.0517578125e-05f;
  }
}

void copy(const float* input, float* output, uint32_t count) {
  if (input != output) std::memmove(output, input, count * sizeof(float));
}

}  // namespace

void renderMono(Distortion& distortion, const float* input, float* output, uint32_t count) {
  if (isFilterMode(distortion.mode)) {
    render(distortion.filterA, input, output, count);
    return;
  }
  switch (static_cast<DistortionMode>(distortion.mode)) {
    case DistortionMode::Overdrive:
      renderOverdrive(distortion, input, output, count);
      break;
    case DistortionMode::Clip:
      renderClip(distortion, input, output, count);
      break;
    case DistortionMode::BitCrush:
      renderBitCrush(distortion, input, output, count);
      break;
    case DistortionMode::Decimate: {
      // Takes a new sample whenever the phase wraps (the addition carries).
      const uint32_t rate = distortion.holdRate;
      uint32_t phase = distortion.holdPhase;
      float held = distortion.holdLeft;
      for (uint32_t n = 0; n < count; ++n) {
        const uint32_t next = phase + rate;
        if (next < phase) held = input[n];
        phase = next;
        output[n] = held;
      }
      distortion.holdPhase = phase;
      distortion.holdLeft = held;
      break;
    }
    default:
      // Off, and any mode value beyond the twelve: the input passes unchanged.
      copy(input, output, count);
      break;
  }
}

void renderStereo(Distortion& distortion, const float* input, float* output, uint32_t count) {
  const uint32_t floats = 2 * count;
  if (isFilterMode(distortion.mode)) {
    // Each side through its own filter, reading and writing every other float.
    distortion.filterA.stride = 2;
    distortion.filterB.stride = 2;
    render(distortion.filterA, input, output, count);
    render(distortion.filterB, input + 1, output + 1, count);
    return;
  }
  switch (static_cast<DistortionMode>(distortion.mode)) {
    case DistortionMode::Overdrive:
    case DistortionMode::Clip:
    case DistortionMode::BitCrush:
      // These shape each sample alone: the mono rule over both sides' floats.
      renderMono(distortion, input, output, floats);
      break;
    case DistortionMode::Decimate: {
      // One phase for both sides: left and right are taken at the same frames.
      const uint32_t rate = distortion.holdRate;
      uint32_t phase = distortion.holdPhase;
      float left = distortion.holdLeft;
      float right = distortion.holdRight;
      for (uint32_t n = 0; n < floats; n += 2) {
        const uint32_t next = phase + rate;
        if (next < phase) {
          left = input[n];
          right = input[n + 1];
        }
        phase = next;
        output[n] = left;
        output[n + 1] = right;
      }
      distortion.holdPhase = phase;
      distortion.holdLeft = left;
      distortion.holdRight = right;
      break;
    }
    default:
      // Off, and any mode value beyond the twelve: the input passes unchanged.
      copy(input, output, floats);
      break;
  }
}

}  // namespace qlt
