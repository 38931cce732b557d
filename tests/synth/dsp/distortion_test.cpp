// Tests of the distortion unit: its parameter mapping and each mode's shaping, mono and stereo.
#include "synth/dsp/distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace qlt {
namespace {

using test::DistortionValues;
using test::FilterValues;
using test::values;

constexpr float kStep = 1.0f / 32768.0f;  // one step of the bit crusher's 16-bit range

Distortion makeDistortion(float mode, float drive, float a, float b) {
  Distortion distortion{};
  init(distortion);
  const auto params =
      values(DistortionValues{.mode = mode, .drive = drive, .paramA = a, .paramB = b});
  set(distortion, params, ratesFor(kOutputSampleRate));
  return distortion;
}

float shapeOne(Distortion& distortion, float x) {
  float y = x;
  renderMono(distortion, &y, &y, 1);
  return y;
}

TEST(DistortionSet, DriveIsAnExponentialInputGain) {
  FpModeGuard fpMode;
  EXPECT_EQ(makeDistortion(0, 0, 0, 0).inputGain, 0.25f);
  EXPECT_EQ(makeDistortion(1, 32, 0, 0).inputGain, 1.0f);
  EXPECT_EQ(makeDistortion(2, 48, 0, 0).inputGain, 2.0f);
  EXPECT_NEAR(makeDistortion(3, 127, 0, 0).inputGain, 61.3, 0.05);
  for (float drive : {5.0f, 40.5f, 100.0f, 128.0f}) {
    EXPECT_FLOAT_EQ(makeDistortion(4, drive, 0, 0).inputGain,
                    static_cast<float>(std::exp2((drive - 32.0) / 16.0)))
        << drive;
  }
  EXPECT_EQ(makeDistortion(2.5f, 32, 0, 0).mode, 2);  // ties round to even
  EXPECT_EQ(makeDistortion(10.6f, 32, 0, 0).mode, 11);
}

TEST(DistortionSet, EachModePreparesItsOwnCoefficients) {
  FpModeGuard fpMode;
  // Overdrive: output level over the exact arctangent of the input gain; the bias is
  // (B − 64)/64 of the input gain.
  Distortion overdrive = makeDistortion(1, 64, 96, 32);
  EXPECT_FLOAT_EQ(overdrive.outputGain, static_cast<float>(0.75 / std::atan(4.0)));
  EXPECT_EQ(overdrive.bias, -2.0f);
  Distortion clip = makeDistortion(2, 16, 32, 128);
  EXPECT_EQ(clip.outputGain, 0.25f);
  EXPECT_EQ(clip.bias, 0.5f);

  Distortion crush = makeDistortion(3, 32, 2, 5);
  EXPECT_EQ(crush.crushStep, 513);
  EXPECT_FLOAT_EQ(crush.crushScale, 32768.0f / 513.0f);
  EXPECT_EQ(crush.crushXor, 5 * 512);
  crush = makeDistortion(3, 48, 0.3f, 127.5f);
  EXPECT_EQ(crush.crushStep, 78);  // 256 × 0.3 + 1 = 77.8
  EXPECT_FLOAT_EQ(crush.crushScale, static_cast<float>(32768.0 / 77.8 * 2.0));
  EXPECT_EQ(crush.crushXor, 128 * 512);  // B = 127.5 rounds to even, 128

  // Decimate: twice the nearest integer of 2^(10 (A/128 − 1)) × 2^31.
  struct Rate {
    float a;
    uint32_t rate;
  };
  // 2^−2.5 and 2^−0.078125 as single-precision values, times 2^31.
  const double at96 = std::ldexp(static_cast<double>(std::exp2f(-2.5f)), 31);
  const double at127 = std::ldexp(static_cast<double>(std::exp2f(-0.078125f)), 31);
  const Rate rates[] = {
      {0, 1u << 22},
      {64, 1u << 27},
      {96, 2u * static_cast<uint32_t>(std::nearbyint(at96))},
      {127, 2u * static_cast<uint32_t>(std::nearbyint(at127))},
      {128, 0u},  // 2^31 saturates to 0x80000000, doubled to 0
      {200, 0u},
  };
  for (const Rate& r : rates) {
    EXPECT_EQ(makeDistortion(4, 32, r.a, 0).holdRate, r.rate) << r.a;
  }
}

TEST(Distortion, OverdriveMapsThroughTheArctangent) {
  FpModeGuard fpMode;
  Distortion unity = makeDistortion(1, 32, 128, 64);
  EXPECT_NEAR(shapeOne(unity, 1.0f), 0.9999954f, 1e-7f);
  EXPECT_NEAR(shapeOne(unity, -1.0f), -0.9999954f, 1e-7f);
  EXPECT_EQ(shapeOne(unity, 0.0f), 0.0f);
  EXPECT_NEAR(shapeOne(unity, 0.5f), std::atan(0.5) / std::atan(1.0), 3e-5);

  // A bias of half the input gain moves the curve's centre to x = −0.5.
  Distortion biased = makeDistortion(1, 32, 128, 96);
  EXPECT_EQ(shapeOne(biased, -0.5f), 0.0f);
  EXPECT_NEAR(shapeOne(biased, 0.0f), std::atan(0.5) / std::atan(1.0), 3e-5);

  // With a large input gain the curve approaches ±(π/2)/atan(gain) × A/128 and never folds
  // back.
  Distortion hot = makeDistortion(1, 127, 64, 64);
  const double limit = kPi / 2.0 / std::atan(static_cast<double>(hot.inputGain)) * 0.5;
  float previous = -static_cast<float>(limit);
  for (float x = -1000.0f; x <= 1000.0f; x += 0.0625f) {
    const float y = shapeOne(hot, x);
    ASSERT_GE(y, previous) << x;
    ASSERT_LE(std::abs(y), limit + 1e-6) << x;
    previous = y;
  }
  EXPECT_NEAR(shapeOne(hot, 1000.0f), limit, 1e-4);
  EXPECT_NEAR(shapeOne(hot, -1000.0f), -limit, 1e-4);
  EXPECT_NEAR(shapeOne(hot, 1.0f), 0.5, 1e-4);  // full scale in, A/128 out
}

TEST(Distortion, ClipLimitsAfterTheBiasSoItCanBeAsymmetric) {
  FpModeGuard fpMode;
  struct Case {
    float drive, a, b, x, y;
  };
  const Case cases[] = {
      {32, 128, 64, 0.5f, 0.5f},           // no bias: passes inside ±1 ...
      {32, 128, 64, 1.5f, 1.0f},           // ... and clips at +1
      {32, 128, 64, -1.5f, -1.0f},         // ... and at −1
      {32, 64, 64, 3.0f, 0.5f},            // output level A/128
      {48, 128, 64, 0.3f, 0.6f},           // input gain 2
      {48, 128, 64, 0.6f, 1.0f},           // input gain 2, clipped
      {32, 128, 96, 0.0f, 0.5f},           // bias +0.5
      {32, 128, 96, 0.7f, 1.0f},           // bias +0.5: clips above +0.5 ...
      {32, 128, 96, -0.7f, -0.7f + 0.5f},  // ... passes at −0.7 ...
      {32, 128, 96, -1.4f, -1.4f + 0.5f},  // ... and −1.4 ...
      {32, 128, 96, -2.0f, -1.0f},         // ... and clips only below −1.5
      {32, 128, 0, 0.9f, 0.9f - 1.0f},     // bias −1: passes above 0 ...
      {32, 128, 0, -0.5f, -1.0f},          // ... and clips below it
  };
  for (const Case& c : cases) {
    Distortion clip = makeDistortion(2, c.drive, c.a, c.b);
    EXPECT_FLOAT_EQ(shapeOne(clip, c.x), c.y) << c.drive << " " << c.a << " " << c.b << " " << c.x;
  }
}

TEST(Distortion, BitCrushQuantisesAndMasks) {
  FpModeGuard fpMode;
  struct Case {
    float drive, a, b, x;
    int32_t steps;  // the output in units of 2^−15
  };
  const Case cases[] = {
      {32, 0, 0, 0.1f, 3277},               // 3276.8 steps
      {32, 0, 0, 1.5f * kStep, 2},          // ties to even, up
      {32, 0, 0, 2.5f * kStep, 2},          // ties to even, down
      {32, 0, 0, -3.5f * kStep, -4},        // ties to even, negative
      {32, 0, 0, 1.0f, 32767},              // clamped to +32767
      {32, 0, 0, -1.0f, -32767},            // and to −32767
      {48, 0, 0, 0.25f, 16384},             // input gain 2
      {32, 1, 0, 0.01f, 257},               // steps of 257: 1.275 of them
      {32, 1, 0, 0.5f, 64 * 257},           // 63.75 steps of 257
      {32, 1, 0, 1.0f, 32767},              // 128 × 257, clamped
      {32, 0, 1, 0.0f, 512},                // XOR 512
      {32, 0, 1, -kStep, -513},             // −1 XOR 512
      {32, 0, 1, 0.5f, 16384 + 512},        // 16384 XOR 512
      {32, 0, 127, 0.0f, 0xfe00},           // the mask reaches past the clamp's range
      {32, 0, 127, 1.0f, 0x7fff ^ 0xfe00},  // 32767 XOR the mask
      {32, 0, 0, 1e6f, -32767},             // beyond 32 bits: 0x80000000, clamped
  };
  for (const Case& c : cases) {
    Distortion crush = makeDistortion(3, c.drive, c.a, c.b);
    EXPECT_EQ(shapeOne(crush, c.x), static_cast<float>(c.steps) * kStep)
        << c.drive << " " << c.a << " " << c.b << " " << c.x;
  }
}

// An input ramp n + 1 shows which samples the decimator takes: starting from phase 0, the
// phase carries at sample n when (n + 1) × rate passes a multiple of 2^32.
TEST(Distortion, DecimateTakesSamplesAtItsRate) {
  FpModeGuard fpMode;
  struct Case {
    float a;
    double share;  // of the samples taken
  };
  constexpr uint32_t kLength = 20480;
  for (const Case& c : {Case{127, 0.9473}, Case{64, 1.0 / 32}, Case{0, 1.0 / 1024}}) {
    Distortion decimate = makeDistortion(4, 32, c.a, 64);
    const uint64_t rate = decimate.holdRate;
    std::vector<float> buffer(kLength);
    for (uint32_t n = 0; n < kLength; ++n) buffer[n] = static_cast<float>(n + 1);
    for (uint32_t start = 0; start < kLength; start += 128) {
      renderMono(decimate, buffer.data() + start, buffer.data() + start, 128);
    }
    float held = 0.0f;
    uint32_t taken = 0;
    for (uint64_t n = 0; n < kLength; ++n) {
      if (((n + 1) * rate) >> 32 != (n * rate) >> 32) {
        held = static_cast<float>(n + 1);
        ++taken;
      }
      ASSERT_EQ(buffer[n], held) << c.a << " " << n;
    }
    EXPECT_NEAR(static_cast<double>(taken) / kLength, c.share, 1e-3) << c.a;
    EXPECT_EQ(decimate.holdPhase, static_cast<uint32_t>(kLength * rate));
  }
  // A = 128 holds the value of the last carry (none after init) for ever.
  Distortion frozen = makeDistortion(4, 32, 128, 64);
  std::vector<float> buffer(4096, 0.75f);
  renderMono(frozen, buffer.data(), buffer.data(), 4096);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float y) { return y == 0.0f; }));
}

TEST(Distortion, StereoDecimateTakesBothSidesAtTheSameFrames) {
  Distortion decimate = makeDistortion(4, 32, 100, 64);
  const uint64_t rate = decimate.holdRate;
  constexpr uint32_t kFrames = 1000;
  std::vector<float> input(2 * kFrames);
  for (uint32_t n = 0; n < kFrames; ++n) {
    input[2 * n] = static_cast<float>(n + 1);
    input[2 * n + 1] = static_cast<float>(n % 13) - 20.0f;
  }
  std::vector<float> output(2 * kFrames);
  renderStereo(decimate, input.data(), output.data(), kFrames);
  float left = 0.0f;
  float right = 0.0f;
  for (uint64_t n = 0; n < kFrames; ++n) {
    if (((n + 1) * rate) >> 32 != (n * rate) >> 32) {
      left = input[2 * n];
      right = input[2 * n + 1];
    }
    ASSERT_EQ(output[2 * n], left) << n;
    ASSERT_EQ(output[2 * n + 1], right) << n;
  }
  EXPECT_EQ(decimate.holdLeft, left);
  EXPECT_EQ(decimate.holdRight, right);
}

// Overdrive, clip and bit crusher keep no state: in stereo every float is shaped by the mono
// rule.
TEST(Distortion, StereoStatelessModesShapeBothSidesAlike) {
  constexpr uint32_t kFrames = 200;
  std::vector<float> input(2 * kFrames);
  for (uint32_t i = 0; i < 2 * kFrames; ++i) input[i] = 1.5f * std::sin(0.37f * i);
  for (float mode : {1.0f, 2.0f, 3.0f}) {
    Distortion stereo = makeDistortion(mode, 40, 100, 80);
    Distortion mono = stereo;
    std::vector<float> inPlace = input;
    renderStereo(stereo, inPlace.data(), inPlace.data(), kFrames);
    for (uint32_t i = 0; i < 2 * kFrames; ++i) {
      ASSERT_EQ(inPlace[i], shapeOne(mono, input[i])) << mode << " " << i;
    }
  }
}

// Modes 5 … 11 are the filter in modes 1 … 7 with cutoff A and resonance B.
TEST(Distortion, FilterModesRunTheFilter) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  constexpr uint32_t kLength = 512;
  std::vector<float> input(kLength);
  for (uint32_t n = 0; n < kLength; ++n) input[n] = n % 50 < 20 ? 0.6f : -0.4f;
  for (int mode = 5; mode <= 11; ++mode) {
    Distortion distortion = makeDistortion(static_cast<float>(mode), 32, 90, 70);
    Filter filter{};
    init(filter);
    const auto params =
        values(FilterValues{.mode = static_cast<float>(mode - 4), .cutoff = 90, .resonance = 70});
    set(filter, params, rates);
    std::vector<float> expected = input;
    render(filter, expected.data(), expected.data(), kLength);
    std::vector<float> output(kLength);
    renderMono(distortion, input.data(), output.data(), kLength);
    EXPECT_EQ(output, expected) << mode;
    EXPECT_NE(output, input) << mode;
  }
}

// In stereo the left side goes through filterA and the right through filterB, each as a mono
// filter would treat it: a constant 0.5 on the left settles where the ladder settles (0.426 at
// cutoff 100 without resonance) while the silent right side stays silent.
TEST(Distortion, StereoLadderFiltersEachSideOnItsOwn) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  constexpr uint32_t kFrames = 8192;
  Distortion distortion = makeDistortion(10, 32, 100, 0);
  std::vector<float> stereo(2 * kFrames);
  std::vector<float> left(kFrames, 0.5f), right(kFrames, 0.0f);
  for (uint32_t n = 0; n < kFrames; ++n) {
    stereo[2 * n] = left[n];
    stereo[2 * n + 1] = right[n];
  }
  for (uint32_t start = 0; start < kFrames; start += 128) {
    renderStereo(distortion, stereo.data() + 2 * start, stereo.data() + 2 * start, 128);
  }
  EXPECT_EQ(distortion.filterA.stride, 2);
  EXPECT_EQ(distortion.filterB.stride, 2);
  for (std::vector<float>* side : {&left, &right}) {
    Filter filter{};
    init(filter);
    const auto params = values(FilterValues{.mode = 6, .cutoff = 100, .resonance = 0});
    set(filter, params, rates);
    render(filter, side->data(), side->data(), kFrames);
  }
  for (uint32_t n = 0; n < kFrames; ++n) {
    ASSERT_EQ(stereo[2 * n], left[n]) << n;
    ASSERT_EQ(stereo[2 * n + 1], right[n]) << n;
  }
  EXPECT_NEAR(stereo[2 * kFrames - 2], 0.426f, 5e-4f);
  EXPECT_LT(std::abs(stereo[2 * kFrames - 1]), 1e-4f);  // the guard's offset, about 2e-5
}

// Off passes the input; so do the mode values beyond the twelve, which render as Off and leave
// the decimator and the filters alone.
TEST(Distortion, OffAndUnknownModesPassTheInput) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  const std::vector<float> input = {0.5f, -2.0f, 0.25f, 1e6f, -0.125f, 3.0f};
  for (float mode : {0.0f, 12.0f, 13.0f, 100.0f, 255.0f}) {
    Distortion distortion = makeDistortion(10, 32, 100, 60);  // prepares the filters
    std::vector<float> block(64, 0.5f);
    renderMono(distortion, block.data(), block.data(), 64);
    const Distortion before = distortion;
    const auto params =
        values(DistortionValues{.mode = mode, .drive = 32, .paramA = 10, .paramB = 20});
    set(distortion, params, rates);
    EXPECT_EQ(distortion.filterA.cutoff, before.filterA.cutoff) << mode;
    EXPECT_EQ(distortion.filterA.ladderFeedback, before.filterA.ladderFeedback) << mode;

    std::vector<float> mono(input.size(), 9.0f);
    renderMono(distortion, input.data(), mono.data(), 6);
    EXPECT_EQ(mono, input) << mode;
    std::vector<float> stereo(input.size(), 9.0f);
    renderStereo(distortion, input.data(), stereo.data(), 3);
    EXPECT_EQ(stereo, input) << mode;
    std::vector<float> inPlace = input;
    renderMono(distortion, inPlace.data(), inPlace.data(), 6);
    renderStereo(distortion, inPlace.data(), inPlace.data(), 3);
    EXPECT_EQ(inPlace, input) << mode;
    EXPECT_EQ(distortion.filterA.ladderStage4, before.filterA.ladderStage4) << mode;
    EXPECT_EQ(distortion.holdPhase, before.holdPhase) << mode;
  }
}

TEST(Distortion, InitClearsTheHoldAndTheFilters) {
  Distortion distortion = makeDistortion(4, 32, 127, 64);
  std::vector<float> buffer(256, 0.5f);
  renderStereo(distortion, buffer.data(), buffer.data(), 128);
  distortion.filterA.svfLow = distortion.filterB.ladderStage2 = 1.0f;
  distortion.filterA.stride = distortion.filterB.stride = 2;
  const uint32_t rate = distortion.holdRate;
  init(distortion);
  EXPECT_EQ(distortion.holdPhase, 0u);
  EXPECT_EQ(distortion.holdLeft, 0.0f);
  EXPECT_EQ(distortion.holdRight, 0.0f);
  EXPECT_EQ(distortion.filterA.svfLow, 0.0f);
  EXPECT_EQ(distortion.filterB.ladderStage2, 0.0f);
  EXPECT_EQ(distortion.filterA.stride, 1);
  EXPECT_EQ(distortion.filterB.stride, 1);
  EXPECT_EQ(distortion.holdRate, rate);
  EXPECT_EQ(distortion.mode, 4);
}

}  // namespace
}  // namespace qlt
