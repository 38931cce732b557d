#include "synth/fx/modulated_delay.h"

#include <algorithm>
#include <cmath>

#include "synth/dsp/math.h"

namespace qlt {

void attach(ModulatedDelay& delay, float* ringL, float* ringR, int32_t mask) {
  delay.ringL = ringL;
  delay.ringR = ringR;
  delay.mask = mask;
}

void init(ModulatedDelay& delay) {
  std::fill(delay.ringL, delay.ringL + delay.mask + 1, 0.0f);
  std::fill(delay.ringR, delay.ringR + delay.mask + 1, 0.0f);
  delay.writePos = 0;
  delay.phase = 0;
}

void set(ModulatedDelay& delay, std::span<const float, ModulatedDelayParams::kCount> params,
         const SynthRates& rates) {
  using P = ModulatedDelayParams;
  delay.wet = (params[P::kMix] - 64.0f) * 0.015625f;
  delay.dry = 1.0f - std::fabs(delay.wet);
  // Feedback runs from −1 to +1 over the parameter's range 0 … 128. A patch byte above 128
  // reaches here unclamped and would ask for a loop gain near 3, which grows without bound
  // until the ring holds infinities and the whole mix turns into NaN; such a byte gets the
  // strongest feedback the loop can hold, ±1, instead.
  delay.feedback = std::clamp((params[P::kFeedback] - 64.0f) * 0.015625f, -1.0f, 1.0f);
  // The longest base delay (parameter 128) plus the deepest modulation (1023 samples) fills
  // the ring exactly: 8 samples per step for a 2048-sample ring, 248 for a 32768-sample one.
  // Larger values (odd patch bytes) are not limited: every read index is taken modulo the
  // ring, so such a tap wraps round and reads a younger sample, never outside the ring.
  const float scale = static_cast<float>(delay.mask - 1023) * 0.0078125f;
  delay.delayLeft = roundToInt(params[P::kTimeLeft] * scale);
  delay.delayRight = roundToInt(params[P::kTimeRight] * scale);
  // 20.2678 × 2^(10 (p/128 − 1)) Hz: 0.0198 Hz at 0, 0.633 Hz at 64, 19.2 Hz at 127, the
  // same at every sample rate.
  delay.phaseStep =
      roundToInt(curve10(params[P::kModRate] * 0.0078125f) * 1973915.5f * rates.srRatio);
  delay.depth = roundToInt(params[P::kModDepth] * 0.0078125f * 1023.0f);
  // (p − 64)/128 of a cycle, converted at half scale and doubled with wrap-around: half a
  // cycle at both 0 and 128. From 192 on (odd patch bytes) the conversion saturates to
  // 0x80000000, which the doubling turns into an offset of 0.
  const int32_t halfOffset =
      roundToInt((params[P::kModPhase] - 64.0f) * 0.0078125f * 2147483648.0f);
  delay.phaseOffset = static_cast<int32_t>(static_cast<uint32_t>(halfOffset) * 2u);
}

namespace {

// The modulation's triangle of a 32-bit phase: rises from 0 to 2^32 − 1 over the first half
// cycle and falls back over the second.
inline uint32_t triangle(uint32_t phase) {
  const uint32_t doubled = phase << 1;
  return (phase & 0x80000000u) != 0 ? ~doubled : doubled;
}

// One linearly interpolated tap of `ring`. The triangle scaled by `depth` gives a whole number
// of samples M (upper 32 bits of the product) and a fraction f (the upper 23 bits of the lower
// 32); the tap reads s0 at `start` − M and s1 one slot later (one sample younger) and returns
// s0 + (1 − f)(s1 − s0): a delay of f samples beyond the one of s1.
inline float readTap(const float* ring, uint32_t mask, uint32_t start, uint32_t lfoPhase,
                     uint32_t depth) {
  const uint64_t modulation = uint64_t{triangle(lfoPhase)} * depth;
  const uint32_t index = (start - static_cast<uint32_t>(modulation >> 32)) & mask;
  const float fraction = phaseToUnit(static_cast<uint32_t>(modulation));
  const float s0 = ring[index];
  const float s1 = ring[(index + 1) & mask];
  return s0 + (1.0f - fraction) * (s1 - s0);
}

// Both forms of the unit. The channel (kMaster false) reads and overwrites the stereo frames
// of `output`; the master reads the mono `input` for both sides and adds the wet signal to
// `output`. Both taps read before the slot at the write position is overwritten, so that slot
// still holds the sample of one ring length ago. The right tap reads one sample further back
// than the left: with base delay D and modulation M + f, the right side is delayed by
// D + M + f samples and the left by D + M − 1 + f (a total below 1 reads the ring's far end).
template <bool kMaster>
void process(ModulatedDelay& delay, const float* input, float* output, uint32_t frames) {
  // A mix of exactly 64 bypasses the unit: nothing is written and the write position and the
  // modulation stand still, to resume where they stopped.
  if (delay.wet == 0.0f) return;
  float* const ringL = delay.ringL;
  float* const ringR = delay.ringR;
  const auto mask = static_cast<uint32_t>(delay.mask);
  // Unsigned arithmetic: the read indices wrap modulo 2^32 and then modulo the ring.
  const uint32_t backRight = static_cast<uint32_t>(delay.delayRight) + 1u;
  const auto backLeft = static_cast<uint32_t>(delay.delayLeft);
  const auto phaseStep = static_cast<uint32_t>(delay.phaseStep);
  const auto phaseOffset = static_cast<uint32_t>(delay.phaseOffset);
  const auto depth = static_cast<uint32_t>(delay.depth);
  const float feedback = delay.feedback;
  const float dry = delay.dry;
  const float wet = delay.wet;
  auto writePos = static_cast<uint32_t>(delay.writePos);
  uint32_t phase = delay.phase;
  for (uint32_t n = 0; n < frames; ++n) {
    float inL, inR;
    if constexpr (kMaster) {
      inL = inR = input[n] + denormalGuard;
    } else {
      inL = output[2 * n] + denormalGuard;
      inR = output[2 * n + 1] + denormalGuard;
    }
    const float tapR = readTap(ringR, mask, writePos - backRight, phase + phaseOffset, depth);
    ringR[writePos] = inR + feedback * tapR;
    const float tapL = readTap(ringL, mask, writePos - backLeft, phase, depth);
    ringL[writePos] = inL + feedback * tapL;
    if constexpr (kMaster) {
      // The master delay produces only its wet signal; the dry share is not used.
      output[2 * n] += wet * tapL;
      output[2 * n + 1] += wet * tapR;
    } else {
      output[2 * n] = dry * inL + wet * tapL;
      output[2 * n + 1] = dry * inR + wet * tapR;
    }
    phase += phaseStep;
    writePos = (writePos + 1u) & mask;
  }
  delay.writePos = static_cast<int32_t>(writePos);
  delay.phase = phase;
}

}  // namespace

void render(ModulatedDelay& delay, float* buffer, uint32_t frames) {
  process<false>(delay, nullptr, buffer, frames);
}

void renderMaster(ModulatedDelay& delay, const float* input, float* output, uint32_t frames) {
  process<true>(delay, input, output, frames);
}

}  // namespace qlt
