// Tests of the compressor: the parameter mappings and mode codes, the look-ahead delay, the
// detectors' levels against closed forms, the gain law and its smoothing, what a change of
// mode resets, and a running sum that has rounded below zero.
// One file past 400 lines: every aspect runs through the same unit rig and signal helpers.
#include "synth/fx/compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/fp_mode.h"
#include "tests/support/unit_values.h"

namespace qlt {
namespace {

constexpr double kGuard = 1.0 / 262144.0;  // 2^−18, added by the detectors
constexpr uint32_t kScratchFrames = 280;

// The nine parameters. Defaults: peak, shared level, no auto gain, no
// look-ahead, threshold 0.25 (64), ratio 1 (128), attack and release instant (0), unity out.
struct Params {
  float mode = 1, perSide = 0, autoGain = 0, lookahead = 0, threshold = 64, ratio = 128, attack = 0,
        release = 0, outGain = 64;
};

void apply(Compressor& c, const Params& p) {
  const auto values = test::values(test::CompressorValues{.mode = p.mode,
                                                          .perSide = p.perSide,
                                                          .autoGain = p.autoGain,
                                                          .lookahead = p.lookahead,
                                                          .threshold = p.threshold,
                                                          .ratio = p.ratio,
                                                          .attack = p.attack,
                                                          .release = p.release,
                                                          .outGain = p.outGain});
  set(c, values, SynthRates{});
}

// A cleared, initialised unit (about 110 KB, so on the heap).
std::unique_ptr<Compressor> makeCompressor() {
  auto c = std::make_unique<Compressor>();
  init(*c);
  return c;
}

// Runs interleaved `signal` through the unit in blocks of `block` frames, applying `p` before
// each block as the channel strip does, and returns the output.
std::vector<float> process(Compressor& c, const Params& p, std::vector<float> signal,
                           uint32_t block = 128) {
  std::vector<float> scratch(2 * kScratchFrames, -1.0f);
  const uint32_t frames = static_cast<uint32_t>(signal.size() / 2);
  for (uint32_t start = 0; start < frames; start += block) {
    apply(c, p);
    render(c, signal.data() + 2 * start, std::min(block, frames - start), scratch.data());
  }
  return signal;
}

// Both sides constant: `left` and `right` for `frames` frames.
std::vector<float> steady(uint32_t frames, float left, float right) {
  std::vector<float> signal(2 * frames);
  for (uint32_t n = 0; n < frames; ++n) {
    signal[2 * n] = left;
    signal[2 * n + 1] = right;
  }
  return signal;
}

// A quiet signal (within ±0.06, below a threshold of 0.25) that differs on every frame and
// side, so a shift is seen exactly.
std::vector<float> quietRamp(uint32_t frames) {
  std::vector<float> signal(2 * frames);
  for (uint32_t n = 0; n < frames; ++n) {
    signal[2 * n] = static_cast<float>(static_cast<int>(n % 1009) - 504) * 1.0e-4f;
    signal[2 * n + 1] = static_cast<float>(static_cast<int>((7 * n) % 997) - 498) * 1.2e-4f;
  }
  return signal;
}

TEST(CompressorSet, ModeCodeFromModeAndPerSide) {
  FpModeGuard fpMode;
  // ((M − 1) AND 5) + 2K, worked out by hand; fractional values round to even.
  struct Case {
    float mode, perSide;
    int32_t code;
  };
  const Case cases[] = {
      {0, 0, 5},    {1, 0, 0},    {2, 0, 1},    {3, 0, 0},    {4, 0, 1},    {5, 0, 4},
      {6, 0, 5},    {7, 0, 4},    {8, 0, 5},    {0, 1, 7},    {1, 1, 2},    {2, 1, 3},
      {3, 1, 2},    {4, 1, 3},    {1, 2, 4},    {2, 2, 5},    {1, 4, 8},    {128, 128, 261},
      {0.5f, 0, 5}, {1.5f, 0, 1}, {2.5f, 0, 1}, {1, 0.5f, 0}, {1, 1.5f, 4},
  };
  for (const Case& k : cases) {
    auto c = makeCompressor();
    Params p;
    p.mode = k.mode;
    p.perSide = k.perSide;
    apply(*c, p);
    EXPECT_EQ(c->mode, k.code) << k.mode << " " << k.perSide;
  }
}

TEST(CompressorSet, ParameterMappings) {
  FpModeGuard fpMode;
  // Threshold T = 8 × 2^(10 (p/128 − 1)); without auto gain the output gain carries T.
  struct Level {
    float threshold, autoGain, outGain;
    double inputScale, outputGain;
  };
  const Level levels[] = {
      {0, 0, 64, 128.0, 1.0 / 128.0},
      {64, 0, 64, 4.0, 0.25},
      {128, 0, 64, 0.125, 8.0},
      {96, 0, 64, 1.0 / (8.0 * std::exp2(-2.5)), 8.0 * std::exp2(-2.5)},
      {64, 1, 64, 4.0, 1.0},
      {64, 0.4f, 80, 4.0, 0.5},  // auto gain 0.4 rounds to 0: T stays in
      {64, 1, 0, 4.0, 1.0 / 16.0},
      {64, 1, 128, 4.0, 16.0},
      {64, 1, 72, 4.0, std::exp2(0.5)},
  };
  for (const Level& k : levels) {
    auto c = makeCompressor();
    Params p;
    p.threshold = k.threshold;
    p.autoGain = k.autoGain;
    p.outGain = k.outGain;
    apply(*c, p);
    EXPECT_FLOAT_EQ(c->inputScale, static_cast<float>(k.inputScale)) << k.threshold;
    EXPECT_FLOAT_EQ(c->outputGain, static_cast<float>(k.outputGain))
        << k.threshold << " " << k.autoGain << " " << k.outGain;
  }

  // Ratio p/128; attack 2^(−12 p/128); release 2^(−16 p/128).
  struct Timing {
    float value;
    double ratio, attack, release;
  };
  const Timing timings[] = {
      {0, 0.0, 1.0, 1.0},
      {8, 0.0625, std::exp2(-0.75), 0.5},
      {32, 0.25, 0.125, 1.0 / 16.0},
      {100, 0.78125, std::exp2(-9.375), std::exp2(-12.5)},
      {128, 1.0, 1.0 / 4096.0, 1.0 / 65536.0},
  };
  for (const Timing& k : timings) {
    auto c = makeCompressor();
    Params p;
    p.ratio = p.attack = p.release = k.value;
    apply(*c, p);
    EXPECT_EQ(c->ratio, static_cast<float>(k.ratio)) << k.value;
    EXPECT_FLOAT_EQ(c->attack, static_cast<float>(k.attack)) << k.value;
    EXPECT_FLOAT_EQ(c->release, static_cast<float>(k.release)) << k.value;
  }

  // Look-ahead: the nearest integer to 44.1 × p frames, ties to even, at any sample rate.
  struct Lookahead {
    float ms;
    int32_t frames;
  };
  const Lookahead lookaheads[] = {{0, 0},      {1, 44},     {5, 220},   {10, 441},
                                  {15, 662},   {25, 1102},  {0.5f, 22}, {64, 2822},
                                  {128, 5645}, {200, 5699}, {-3, 0}};
  for (const Lookahead& k : lookaheads) {
    auto c = makeCompressor();
    Params p;
    p.lookahead = k.ms;
    apply(*c, p);
    EXPECT_EQ(c->lookahead, k.frames) << k.ms;
  }
}

TEST(CompressorRender, OffPassesTheBlockUnchangedAndUndelayed) {
  FpModeGuard fpMode;
  // Every way of switching off, with a look-ahead and a loud signal that would compress.
  const float offModes[][2] = {{0, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {1, 2}, {0, 1}, {2, 3}};
  std::vector<float> loud = quietRamp(700);
  for (float& x : loud) x *= 40.0f;
  for (const auto& mode : offModes) {
    auto c = makeCompressor();
    Params p;
    p.mode = mode[0];
    p.perSide = mode[1];
    p.lookahead = 3;
    apply(*c, p);
    const float gainLeft = c->gain[0];
    EXPECT_EQ(process(*c, p, loud), loud) << mode[0] << " " << mode[1];
    EXPECT_EQ(c->lookaheadPos, 0);
    EXPECT_EQ(c->gain[0], gainLeft);
  }
}

TEST(CompressorRender, DelaysByLookaheadPlusOneFrame) {
  FpModeGuard fpMode;
  // Below the threshold the gain rests at exactly 1 and threshold 0.25 scales exactly, so the
  // output is the input shifted by L + 1 frames, from the first block after switching on.
  struct Case {
    float mode, perSide, lookahead;
    uint32_t delay, block;
  };
  const Case cases[] = {
      {2, 0, 0, 1, 128},    {2, 0, 10, 442, 128},   {1, 0, 10, 442, 128},
      {1, 1, 10, 442, 128}, {2, 1, 10, 442, 280},   {3, 0, 10, 442, 77},
      {2, 0, 0.5f, 23, 1},  {2, 0, 128, 5646, 128}, {1, 0, 1000, 5700, 128},
  };
  for (const Case& k : cases) {
    auto c = makeCompressor();
    Params p;
    p.mode = 0;
    const std::vector<float> offBlock = quietRamp(128);
    EXPECT_EQ(process(*c, p, offBlock), offBlock);

    p.mode = k.mode;
    p.perSide = k.perSide;
    p.lookahead = k.lookahead;
    const std::vector<float> in = quietRamp(k.delay + 1500);
    const std::vector<float> out = process(*c, p, in, k.block);
    size_t wrong = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const float expected = i < 2 * k.delay ? 0.0f : in[i - 2 * k.delay];
      wrong += out[i] != expected;
    }
    EXPECT_EQ(wrong, 0u) << k.mode << " " << k.perSide << " " << k.lookahead;
  }
}

TEST(CompressorRender, ShorterLookaheadWrapsAtOnce) {
  FpModeGuard fpMode;
  // The line has run 3000 frames of a 5646-slot look-ahead when it is cut to L = 0. The next
  // frame reads the slot where the line stood (never written: 0) and wraps to slot 0, which
  // still holds the first frame of the earlier signal; from then on the delay is one frame.
  auto c = makeCompressor();
  Params p;
  p.mode = 2;
  p.lookahead = 128;
  const std::vector<float> before = quietRamp(3000);
  process(*c, p, before);
  EXPECT_EQ(c->lookaheadPos, 3000);
  p.lookahead = 0;
  std::vector<float> in = quietRamp(300);
  for (float& x : in) x = -0.5f * x;
  const std::vector<float> out = process(*c, p, in);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], before[0]);
  EXPECT_EQ(out[3], before[1]);
  for (size_t i = 4; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 2]) << i;
  EXPECT_EQ(c->lookaheadPos, 0);
}

TEST(CompressorRender, TargetGainFromLevelAndRatio) {
  FpModeGuard fpMode;
  // Threshold 0.25: a steady amplitude A gives the level 4A; above 1 the target gain is
  // 1 / (1 + (4A − 1) × ratio). With attack and release instant the gain is the target, and
  // the output (one frame late) is A × gain.
  struct Case {
    float ratio, amplitude;
    double gain;
  };
  const Case cases[] = {
      {128, 1.0f, 0.25},       // four times the threshold, ratio 1
      {64, 1.0f, 1.0 / 2.5},   // ratio 0.5
      {0, 1.0f, 1.0},          // ratio 0: no reduction
      {128, 0.5f, 0.5},        // twice the threshold
      {32, 0.75f, 1.0 / 1.5},  // ratio 0.25, level 3
      {128, 0.2f, 1.0},        // below the threshold
      {128, -1.0f, 0.25},      // the amplitude's sign does not matter
  };
  for (int mode = 1; mode <= 2; ++mode) {
    for (int perSide = 0; perSide <= 1; ++perSide) {
      for (const Case& k : cases) {
        auto c = makeCompressor();
        Params p;
        p.mode = 0;  // off first: the first mode code resets the gains to 1
        apply(*c, p);
        p.mode = static_cast<float>(mode);
        p.perSide = static_cast<float>(perSide);
        p.ratio = k.ratio;
        // RMS needs a full window of the steady signal before its level is the amplitude.
        const std::vector<float> out = process(*c, p, steady(9000, k.amplitude, k.amplitude));
        const double amplitude = mode == 2 ? k.amplitude + kGuard : k.amplitude;
        const double gain = k.ratio == 0 || std::fabs(4 * amplitude) < 1.0
                                ? 1.0
                                : 1.0 / (1.0 + (4.0 * std::fabs(amplitude) - 1.0) * k.ratio / 128);
        EXPECT_NEAR(gain, k.gain, 2e-5);
        const float tolerance = mode == 1 ? 1e-7f : 1e-5f;
        EXPECT_NEAR(c->gain[0], gain, tolerance) << mode << perSide << " " << k.ratio;
        EXPECT_NEAR(c->gain[1], gain, tolerance) << mode << perSide << " " << k.ratio;
        EXPECT_NEAR(out[2 * 8999], k.amplitude * gain, tolerance);
        EXPECT_NEAR(out[2 * 8999 + 1], k.amplitude * gain, tolerance);
      }
    }
  }
  // The worked example, exact: peak, four times the threshold 0.25, ratio 1.
  auto c = makeCompressor();
  Params p;
  p.mode = 0;
  apply(*c, p);
  p.mode = 1;
  const std::vector<float> out = process(*c, p, steady(200, 1.0f, 1.0f));
  EXPECT_EQ(out[0], 0.0f);
  for (size_t i = 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0.25f) << i;
  EXPECT_EQ(c->gain[0], 0.25f);
  EXPECT_EQ(c->gain[1], 0.25f);
}

TEST(CompressorRender, AttackSmoothsAFallingGain) {
  FpModeGuard fpMode;
  // From gain 1 towards the target 0.25 with factor a per sample: g_n = 0.25 + 0.75 (1 − a)^n.
  // Attack 0 (a = 1) gets there within one sample.
  for (float attack : {0.0f, 32.0f, 64.0f, 100.0f}) {
    auto c = makeCompressor();
    Params p;
    p.mode = 0;
    apply(*c, p);
    p.mode = 1;
    p.attack = attack;
    p.release = 128;  // never used: the gain only falls
    const std::vector<float> out = process(*c, p, steady(1000, 1.0f, 1.0f));
    const double a = std::exp2(-12.0 * attack / 128.0);
    EXPECT_EQ(out[0], 0.0f);
    for (uint32_t n = 1; n < 1000; ++n) {
      const double g = 0.25 + 0.75 * std::pow(1.0 - a, n + 1);
      ASSERT_NEAR(out[2 * n], g, 2e-6) << attack << " frame " << n;
      ASSERT_EQ(out[2 * n + 1], out[2 * n]) << attack << " frame " << n;
    }
  }
}

TEST(CompressorRender, FreshUnitInPeakSharedModeRisesFromZeroWithRelease) {
  FpModeGuard fpMode;
  // init leaves the gains at 0 and the last mode at 0 (peak, shared): a first mode code of 0
  // resets nothing, so the gain rises from 0 with the release factor r, g_n = 1 − (1 − r)^n;
  // release 0 (r = 1) opens it within one sample. Any other first mode resets it to 1.
  struct Case {
    float perSide, release;
    double r;  // 0: the gain starts at 1
  };
  const Case cases[] = {{0, 0, 1.0}, {0, 16, 0.25}, {0, 8, 0.5}, {1, 16, 0.0}};
  for (const Case& k : cases) {
    auto c = makeCompressor();
    Params p;
    p.perSide = k.perSide;
    p.release = k.release;
    p.attack = 128;  // never used: the gain only rises
    const std::vector<float> out = process(*c, p, steady(300, 0.1f, -0.1f));
    for (uint32_t n = 1; n < 300; ++n) {
      const double g = k.r == 0.0 ? 1.0 : 1.0 - std::pow(1.0 - k.r, n + 1);
      ASSERT_NEAR(out[2 * n], 0.1 * g, 1e-7) << k.perSide << " " << k.release << " " << n;
      ASSERT_NEAR(out[2 * n + 1], -0.1 * g, 1e-7) << k.perSide << " " << k.release << " " << n;
    }
  }
}

TEST(CompressorRender, SharedLevelDrivesBothSidesAndSeparateLevelsEachSide) {
  FpModeGuard fpMode;
  // Left 1, right 0, threshold 0.25, ratio 1. Shared: the level is 4 × (1 + 0)/2 = 2, both
  // gains 0.5. Separate: left 4 → 0.25; right stays below the threshold → 1.
  struct Case {
    float mode, perSide;
    double left, right;
  };
  const Case cases[] = {
      {1, 0, 0.5, 0.5},
      {1, 1, 0.25, 1.0},
      {2, 0, 1.0 / (4.0 * (0.5 + kGuard)), 1.0 / (4.0 * (0.5 + kGuard))},
      {2, 1, 1.0 / (4.0 * (1.0 + kGuard)), 1.0},
  };
  for (const Case& k : cases) {
    auto c = makeCompressor();
    Params p;
    p.mode = 0;
    apply(*c, p);
    p.mode = k.mode;
    p.perSide = k.perSide;
    process(*c, p, steady(9000, 1.0f, 0.0f));
    EXPECT_NEAR(c->gain[0], k.left, 1e-5) << k.mode << " " << k.perSide;
    EXPECT_NEAR(c->gain[1], k.right, 1e-5) << k.mode << " " << k.perSide;
  }
}

TEST(CompressorRender, PeakLevelNeverFallsBelowItsFloor) {
  FpModeGuard fpMode;
  // On silence the peak settles where p × 0.9998 + 2^−18 = p: p = 2^−18 / 0.0002 ≈ 0.01907.
  // With the lowest threshold, 1/128, that is 2.44 times the threshold: the gain falls to
  // 1 / 2.44 (ratio 1) although nothing sounds. With threshold 0.25 it stays exactly 1.
  const double floor = kGuard / 0.0002;
  for (float perSide : {0.0f, 1.0f}) {
    auto c = makeCompressor();
    Params p;
    p.mode = 0;
    apply(*c, p);
    p.mode = 1;
    p.perSide = perSide;
    p.threshold = 0;
    process(*c, p, steady(150000, 0.0f, 0.0f));
    EXPECT_NEAR(c->peak[0], floor, 2e-5) << perSide;
    EXPECT_NEAR(c->gain[0], (1.0 / 128.0) / floor, 1e-3) << perSide;
    if (perSide != 0) {
      EXPECT_NEAR(c->peak[1], floor, 2e-5);
      EXPECT_NEAR(c->gain[1], (1.0 / 128.0) / floor, 1e-3);
    } else {
      EXPECT_EQ(c->peak[1], 0.0f);  // the shared level uses the left detector only
      EXPECT_EQ(c->gain[1], c->gain[0]);
    }

    p.threshold = 64;
    p.perSide = 1 - perSide;  // a new mode: gains back to 1
    process(*c, p, steady(150000, 0.0f, 0.0f));
    EXPECT_EQ(c->gain[0], 1.0f);
    EXPECT_EQ(c->gain[1], 1.0f);
  }
}

TEST(CompressorRender, RmsLevelIsTheMeanOverTheLast8192Samples) {
  FpModeGuard fpMode;
  // A steady amplitude A switched on: after n samples the RMS level is
  // 4 × |A + 2^−18| × √(min(n, 8192) / 8192); switched off again after N samples, it is
  // 4 × √(((8192 − k) (A + 2^−18)² + k 2^−36) / 8192) after k samples of silence. With
  // threshold 0.25, ratio 1 and instant gain changes, the gain is 1 / level above 1.
  auto gainFor = [](double level) { return level < 1.0 ? 1.0 : 1.0 / level; };
  struct Side {
    float perSide, left, right;
  };
  for (const Side& s : {Side{0, 1.0f, 1.0f}, Side{1, 1.0f, -0.5f}, Side{1, 0.75f, 0.625f}}) {
    auto c = makeCompressor();
    Params p;
    p.mode = 2;
    p.perSide = s.perSide;
    // Silence first: each sample adds (0 + 2^−18)² = 2^−36 to the sum, exactly.
    process(*c, p, steady(1000, 0.0f, 0.0f));
    EXPECT_EQ(c->rmsSum[0], static_cast<float>(1000 * kGuard * kGuard));
    EXPECT_EQ(c->rmsSum[1], s.perSide != 0 ? c->rmsSum[0] : 0.0f);
    process(*c, p, steady(8192 - 1000, 0.0f, 0.0f));  // a full window of silence
    const double a[2] = {s.left + kGuard, s.right + kGuard};
    uint32_t n = 0;
    for (uint32_t until : {1024u, 2048u, 5000u, 8192u, 12000u}) {
      process(*c, p, steady(until - n, s.left, s.right));
      n = until;
      for (int side = 0; side < 2; ++side) {
        const double level = 4.0 * std::fabs(a[side]) * std::sqrt(std::min(n, 8192u) / 8192.0);
        EXPECT_NEAR(c->gain[side], gainFor(level), 1e-4 * gainFor(level))
            << s.perSide << " side " << side << " after " << n;
      }
    }
    uint32_t k = 0;
    for (uint32_t until : {1000u, 4096u, 7000u, 7600u, 8191u, 8192u, 9000u}) {
      process(*c, p, steady(until - k, 0.0f, 0.0f));
      k = until;
      for (int side = 0; side < 2; ++side) {
        const double kept = std::max(0, 8192 - static_cast<int>(k));
        const double level =
            4.0 * std::sqrt((kept * a[side] * a[side] + (8192 - kept) * kGuard * kGuard) / 8192);
        EXPECT_NEAR(c->gain[side], gainFor(level), 1e-4 * gainFor(level))
            << s.perSide << " side " << side << " after silence " << k;
      }
    }
  }
}

TEST(CompressorSet, ModeChangeResetsDetectorAndGainsOnly) {
  FpModeGuard fpMode;
  auto c = makeCompressor();
  Params p;
  p.mode = 1;  // peak, per side: mode code 2
  p.perSide = 1;
  p.lookahead = 2;
  process(*c, p, steady(1000, 1.0f, 0.5f));
  ASSERT_EQ(c->gain[0], 0.25f);
  ASSERT_EQ(c->peak[1], 0.5f);

  // The same mode again, other settings: nothing is reset.
  p.threshold = 80;
  apply(*c, p);
  EXPECT_EQ(c->gain[0], 0.25f);
  EXPECT_EQ(c->peak[1], 0.5f);

  // RMS per side (code 3): the peaks and gains start over.
  p.mode = 2;
  apply(*c, p);
  EXPECT_EQ(c->lastMode, 3);
  EXPECT_EQ(c->gain[0], 1.0f);
  EXPECT_EQ(c->gain[1], 1.0f);
  EXPECT_EQ(c->peak[0], 0.0f);
  EXPECT_EQ(c->peak[1], 0.0f);

  p.threshold = 64;
  process(*c, p, steady(1000, 1.0f, 0.5f));
  ASSERT_LT(c->gain[0], 0.75f);
  ASSERT_GT(c->rmsSum[1], 0.0f);
  const std::vector<float> line(c->delayLine, c->delayLine + 2 * Compressor::kDelayFrames);
  const int32_t lookaheadPos = c->lookaheadPos;
  const int32_t rmsPos = c->rmsPos;

  // Peak per side again (code 2): sums, ring and gains start over; the line and both
  // positions run on.
  p.mode = 1;
  apply(*c, p);
  EXPECT_EQ(c->mode, 2);
  EXPECT_EQ(c->lastMode, 2);
  EXPECT_EQ(c->gain[0], 1.0f);
  EXPECT_EQ(c->gain[1], 1.0f);
  EXPECT_EQ(c->rmsSum[0], 0.0f);
  EXPECT_EQ(c->rmsSum[1], 0.0f);
  EXPECT_TRUE(std::all_of(c->rmsRing, c->rmsRing + 2 * Compressor::kRmsWindow,
                          [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(std::equal(line.begin(), line.end(), c->delayLine));
  EXPECT_EQ(c->lookaheadPos, lookaheadPos);
  EXPECT_EQ(c->rmsPos, rmsPos);
  EXPECT_EQ(rmsPos, 1000);
}

TEST(CompressorRender, RunningSumBelowZeroKeepsLevelAndGainFinite) {
  FpModeGuard fpMode;
  // A running sum that rounding has left below zero counts as silence: the level is 0, the
  // gain opens to 1 and the output stays finite.
  for (float perSide : {0.0f, 1.0f}) {
    auto c = makeCompressor();
    Params p;
    p.mode = 2;
    p.perSide = perSide;
    apply(*c, p);
    c->rmsSum[0] = c->rmsSum[1] = -1.0e-3f;
    c->gain[0] = c->gain[1] = 0.5f;
    const std::vector<float> out = process(*c, p, steady(256, 0.0f, 0.0f));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_EQ(c->gain[0], 1.0f) << perSide;
    EXPECT_EQ(c->gain[1], 1.0f) << perSide;
    EXPECT_LT(c->rmsSum[0], 0.0f);  // the stored sum is left as it is
  }
}

TEST(CompressorRender, AutoGainAndOutputGainScaleTheOutput) {
  FpModeGuard fpMode;
  // Below the threshold: output = input × (1 / T) × 2^((out − 64)/16) × (T without auto gain).
  struct Case {
    float autoGain, threshold, outGain, input;
    double output;
  };
  const Case cases[] = {
      {0, 64, 64, 0.1f, 0.1},      // own scale
      {0, 64, 80, 0.1f, 0.2},      // +1 octave of gain
      {0, 64, 48, 0.1f, 0.05},     //
      {1, 64, 64, 0.1f, 0.4},      // make-up 1 / 0.25
      {1, 128, 64, 0.5f, 0.0625},  // make-up 1 / 8
      {0, 0, 64, 0.001f, 0.001},   // T = 1/128
      {1, 96, 72, 0.1f, 0.1 * std::exp2(0.5) / (8.0 * std::exp2(-2.5))},
  };
  for (const Case& k : cases) {
    auto c = makeCompressor();
    Params p;
    p.mode = 2;  // resets the gains to 1
    p.autoGain = k.autoGain;
    p.threshold = k.threshold;
    p.outGain = k.outGain;
    const std::vector<float> out = process(*c, p, steady(64, k.input, -k.input));
    EXPECT_FLOAT_EQ(out[2 * 63], static_cast<float>(k.output)) << k.autoGain << " " << k.outGain;
    EXPECT_FLOAT_EQ(out[2 * 63 + 1], static_cast<float>(-k.output));
  }
}

}  // namespace
}  // namespace qlt
