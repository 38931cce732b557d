#include "synth/fx/compressor.h"

#include <cmath>
#include <cstring>

#include "synth/dsp/math.h"

namespace qlt {

namespace {

constexpr float kPeakDecay = 0.9998f;       // per sample
constexpr float kRmsNormal = 0.011048543f;  // 1 ÷ √8192: the mean over the window
constexpr float kLookaheadFactor = 44.1f;   // frames per millisecond, at every rate
constexpr int32_t kRmsMask = Compressor::kRmsWindow - 1;

// The square root of a running sum of squares. The sum is kept by adding the newest square and
// taking off the oldest, in single precision, so its rounding errors accumulate: over a
// window that has become silent it can end a little below zero. Such a sum (or one that is
// not a number) counts as zero here, so the level stays finite; the stored sum is left as it
// is and recovers as the window refills.
inline float rootOfSum(float sum) { return std::sqrt(sum > 0.0f ? sum : 0.0f); }

// Level detectors: one level pair per frame into `levels`, each the detected amplitude times
// `inputScale` (1.0 at the threshold). The peak detectors hold the largest amplitude and let
// it fall by 0.9998 per sample; the guard added to the falling value keeps it from becoming
// denormal, so on silence the peak settles near 2^−18 ÷ 0.0002 ≈ 0.019, not at zero.

void detectPeakShared(Compressor& c, const float* in, uint32_t frames, float* levels) {
  const float scale = c.inputScale;
  float peak = c.peak[0];
  for (uint32_t n = 0; n < 2 * frames; n += 2) {
    const float m = std::fabs((in[n] + in[n + 1]) * 0.5f);
    const float fallen = peak * kPeakDecay + denormalGuard;
    peak = m > fallen ? m : fallen;
    const float level = peak * scale;
    levels[n] = level;
    levels[n + 1] = level;
  }
  c.peak[0] = peak;
}

void detectPeakPerSide(Compressor& c, const float* in, uint32_t frames, float* levels) {
  const float scale = c.inputScale;
  float peakLeft = c.peak[0];
  float peakRight = c.peak[1];
  for (uint32_t n = 0; n < 2 * frames; n += 2) {
    const float left = std::fabs(in[n]);
    const float fallenLeft = peakLeft * kPeakDecay + denormalGuard;
    peakLeft = left > fallenLeft ? left : fallenLeft;
    const float right = std::fabs(in[n + 1]);
    const float fallenRight = peakRight * kPeakDecay + denormalGuard;
    peakRight = right > fallenRight ? right : fallenRight;
    levels[n] = peakLeft * scale;
    levels[n + 1] = peakRight * scale;
  }
  c.peak[0] = peakLeft;
  c.peak[1] = peakRight;
}

// The RMS detectors keep the squares of the last 8192 samples in the ring and their running
// sum; the guard is added to each sample before squaring.

void detectRmsShared(Compressor& c, const float* in, uint32_t frames, float* levels) {
  const float scale = c.inputScale;
  float* ring = c.rmsRing;
  float sum = c.rmsSum[0];
  int32_t pos = c.rmsPos;
  for (uint32_t n = 0; n < 2 * frames; n += 2) {
    const float m = (in[n] + in[n + 1]) * 0.5f + denormalGuard;
    const float square = m * m;
    sum = sum - ring[pos] + square;
    ring[pos] = square;
    const float level = rootOfSum(sum) * kRmsNormal * scale;
    levels[n] = level;
    levels[n + 1] = level;
    pos = (pos + 1) & kRmsMask;
  }
  c.rmsSum[0] = sum;
  c.rmsPos = pos;
}

void detectRmsPerSide(Compressor& c, const float* in, uint32_t frames, float* levels) {
  const float scale = c.inputScale;
  float* ring = c.rmsRing;
  float sumLeft = c.rmsSum[0];
  float sumRight = c.rmsSum[1];
  int32_t pos = c.rmsPos;
  for (uint32_t n = 0; n < 2 * frames; n += 2) {
    const float left = in[n] + denormalGuard;
    const float squareLeft = left * left;
    sumLeft = sumLeft - ring[2 * pos] + squareLeft;
    ring[2 * pos] = squareLeft;
    const float right = in[n + 1] + denormalGuard;
    const float squareRight = right * right;
    sumRight = sumRight - ring[2 * pos + 1] + squareRight;
    ring[2 * pos + 1] = squareRight;
    levels[n] = rootOfSum(sumLeft) * kRmsNormal * scale;
    levels[n + 1] = rootOfSum(sumRight) * kRmsNormal * scale;
    pos = (pos + 1) & kRmsMask;
  }
  c.rmsSum[0] = sumLeft;
  c.rmsSum[1] = sumRight;
  c.rmsPos = pos;
}

// The gain stage of one side for one frame: the input, scaled, goes into the side's slot of
// the look-ahead line and what the slot held, L + 1 frames older, leaves with the smoothed
// gain. Above the threshold the target gain is 1 ÷ (1 + (level − 1) × ratio): ratio 1 holds
// the output at the threshold, ratio 0 leaves it alone. The gain moves towards the target by
// the attack factor when falling and by the release factor when rising.
struct GainStage {
  float scale, ratio, attack, release, outputGain;

  inline float step(float x, float level, float& slot, float& g) const {
    const float delayed = slot;
    slot = x * scale;
    const float target = level < 1.0f ? 1.0f : 1.0f / (1.0f + (level - 1.0f) * ratio);
    const float k = target < g ? attack : release;
    g = g + k * (target - g);
    return delayed * outputGain * g;
  }
};

// The gain pass over the block: the left side's whole block, then the right side's, both from
// the same line position. The two sides share no sample, slot or gain, so one loop runs both
// side by side with the same result, and each side's gain recursion overlaps the other's.
void applyGain(Compressor& c, float* buffer, uint32_t frames, const float* levels) {
  const GainStage stage{c.inputScale, c.ratio, c.attack, c.release, c.outputGain};
  const int32_t lookahead = c.lookahead;
  float* line = c.delayLine;
  int32_t pos = c.lookaheadPos;
  float gainLeft = c.gain[0];
  float gainRight = c.gain[1];
  for (uint32_t n = 0; n < 2 * frames; n += 2) {
    float* slot = line + 2 * pos;
    buffer[n] = stage.step(buffer[n], levels[n], slot[0], gainLeft);
    buffer[n + 1] = stage.step(buffer[n + 1], levels[n + 1], slot[1], gainRight);
    ++pos;
    if (pos > lookahead) pos = 0;
  }
  c.gain[0] = gainLeft;
  c.gain[1] = gainRight;
  c.lookaheadPos = pos;
}

void clearDetector(Compressor& c) {
  c.peak[0] = c.peak[1] = 0.0f;
  c.rmsSum[0] = c.rmsSum[1] = 0.0f;
  std::memset(c.rmsRing, 0, sizeof(c.rmsRing));
  c.gain[0] = c.gain[1] = 1.0f;
}

}  // namespace

void init(Compressor& compressor) { compressor.mode = 2; }

void set(Compressor& c, std::span<const float, CompressorParams::kCount> p, const SynthRates&) {
  using P = CompressorParams;
  // Mode code ((M − 1) AND 5) + 2K with wrap-around 32-bit arithmetic: M = 0 gives 5 (off),
  // 1 peak, 2 RMS, 3 and 4 repeat peak and RMS, 5 … 8 are off again; K = 1 adds "each side",
  // K = 2 switches the unit off.
  const uint32_t m = static_cast<uint32_t>(roundToInt(p[P::kMode]));
  const uint32_t k = static_cast<uint32_t>(roundToInt(p[P::kPerSide]));
  c.mode = static_cast<int32_t>(((m - 1u) & 5u) + 2u * k);
  if (c.mode != c.lastMode) {
    // A new detector starts from silence with the gain open; the look-ahead line and both
    // ring positions run on.
    c.lastMode = c.mode;
    clearDetector(c);
  }

  // 0 … 128 ms gives L = 0 … 5645 frames, L + 1 slots of the 5700. A value beyond 129 ms (no
  // parameter reaches it) is held at the line's last slot, so that the line never runs past
  // its storage; below zero the line behaves as for L = 0.
  int32_t lookahead = roundToInt(p[P::kLookahead] * kLookaheadFactor);
  if (lookahead < 0) lookahead = 0;
  if (lookahead > Compressor::kDelayFrames - 1) lookahead = Compressor::kDelayFrames - 1;
  c.lookahead = lookahead;

  // Threshold 8 × 2^(10 (p/128 − 1)): 0.0078125 at 0, 0.25 at 64, 8 at 128.
  const float threshold = 8.0f * curve10(p[P::kThreshold] * 0.0078125f);
  c.inputScale = 1.0f / threshold;
  // Without auto gain the factor T undoes the input scaling: the signal keeps its own scale.
  const float makeUp = roundToInt(p[P::kAutoGain]) == 0 ? threshold : 1.0f;
  c.outputGain = exp2((p[P::kOutGain] - 64.0f) * 0.0625f) * makeUp;
  c.ratio = p[P::kRatio] * 0.0078125f;
  c.attack = exp2(-12.0f * (p[P::kAttack] * 0.0078125f));
  c.release = exp2(-16.0f * (p[P::kRelease] * 0.0078125f));
}

void render(Compressor& c, float* buffer, uint32_t frames, float* scratch) {
  if (c.mode & 4) return;
  switch (c.mode & 3) {
    case 0:
      detectPeakShared(c, buffer, frames, scratch);
      break;
    case 1:
      detectRmsShared(c, buffer, frames, scratch);
      break;
    case 2:
      detectPeakPerSide(c, buffer, frames, scratch);
      break;
    default:
      detectRmsPerSide(c, buffer, frames, scratch);
      break;
  }
  applyGain(c, buffer, frames, scratch);
}

void clear(Compressor& c) {
  clearDetector(c);
  std::memset(c.delayLine, 0, sizeof(c.delayLine));
}

}  // namespace qlt
