// Tests of the modulated delay: its parameter mapping, and the channel and master forms'
// rendering against hand-worked delays, echoes and sweeps.
// About 400 lines: every test uses the ring rig with its sentinel margins.
#include "synth/fx/modulated_delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/dyadic_signal.h"
#include "tests/support/unit_values.h"

namespace qlt {
namespace {

constexpr double kGuard = 0x1p-18;  // what every unit adds to its input
constexpr int32_t kChannelMask = 2047;
constexpr int32_t kMasterMask = 32767;

// The seven delay parameters, each at its neutral value unless a test says otherwise.
struct DelayParams {
  float mix = 64, feedback = 64, left = 0, right = 0, rate = 0, depth = 0, phase = 64;
};

// A modulated delay with its own two rings of mask + 1 samples. Each ring lies between margins
// of a sentinel value that the unit must never touch.
class DelayUnit {
 public:
  static constexpr size_t kMargin = 256;
  static constexpr float kSentinel = 1234.5f;

  explicit DelayUnit(int32_t mask, const DelayParams& params = {}, double sampleRate = 44100)
      : memory_(3 * kMargin + 2 * static_cast<size_t>(mask + 1), kSentinel) {
    attach(delay, memory_.data() + kMargin, memory_.data() + 2 * kMargin + mask + 1, mask);
    init(delay);
    set(params, sampleRate);
  }
  DelayUnit(const DelayUnit&) = delete;
  DelayUnit& operator=(const DelayUnit&) = delete;

  void set(const DelayParams& p, double sampleRate = 44100) {
    const auto values = test::values(test::ModulatedDelayValues{.mix = p.mix,
                                                                .feedback = p.feedback,
                                                                .timeLeft = p.left,
                                                                .timeRight = p.right,
                                                                .modRate = p.rate,
                                                                .modDepth = p.depth,
                                                                .modPhase = p.phase});
    qlt::set(delay, values, ratesFor(static_cast<uint32_t>(sampleRate)));
  }

  bool marginsIntact() const {
    const size_t ring = static_cast<size_t>(delay.mask) + 1;
    for (size_t start : {size_t{0}, kMargin + ring, 2 * (kMargin + ring)}) {
      for (size_t i = start; i < start + kMargin; ++i) {
        if (memory_[i] != kSentinel) return false;
      }
    }
    return true;
  }

  std::vector<float> rings() const { return memory_; }

  ModulatedDelay delay{};

 private:
  std::vector<float> memory_;
};

// Runs the channel form over interleaved stereo `frames` in place, in blocks of `block`.
void renderChannel(DelayUnit& unit, std::vector<float>& frames, uint32_t block = 128) {
  const size_t count = frames.size() / 2;
  for (size_t start = 0; start < count; start += block) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(block, count - start));
    render(unit.delay, frames.data() + 2 * start, n);
  }
}

// Runs the master form from the mono `input` into the stereo `output`, in blocks of `block`.
void renderMasterBus(DelayUnit& unit, const std::vector<float>& input, std::vector<float>& output,
                     uint32_t block = 128) {
  for (size_t start = 0; start < input.size(); start += block) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(block, input.size() - start));
    renderMaster(unit.delay, input.data() + start, output.data() + 2 * start, n);
  }
}

using test::dyadic;
using test::stereoSignal;

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(ModulatedDelaySet, MixAndFeedbackGains) {
  FpModeGuard fpMode;
  struct Case {
    float p, wet, dry, feedback;
  };
  // Feedback above a parameter of 128 (odd patch bytes) stays at the full loop gain of 1.
  for (const Case& c : {Case{0, -1, 0, -1}, Case{32, -0.5f, 0.5f, -0.5f}, Case{64, 0, 1, 0},
                        Case{96, 0.5f, 0.5f, 0.5f}, Case{128, 1, 0, 1},
                        Case{100.5f, 0.5703125f, 0.4296875f, 0.5703125f}, Case{160, 1.5f, -0.5f, 1},
                        Case{255, 2.984375f, -1.984375f, 1}}) {
    DelayParams params;
    params.mix = params.feedback = c.p;
    DelayUnit unit(kChannelMask, params);
    EXPECT_EQ(unit.delay.wet, c.wet) << c.p;
    EXPECT_EQ(unit.delay.dry, c.dry) << c.p;
    EXPECT_EQ(unit.delay.feedback, c.feedback) << c.p;
  }
}

TEST(ModulatedDelaySet, DelaysAndDepthInSamples) {
  FpModeGuard fpMode;
  struct Case {
    int32_t mask;
    float p;
    int32_t delay;  // 8 samples per step for a channel, 248 for the master, ties to even
    int32_t depth;  // p/128 × 1023, ties to even
  };
  for (const Case& c : {Case{kChannelMask, 0, 0, 0}, Case{kChannelMask, 10, 80, 80},
                        Case{kChannelMask, 0.0625f, 0, 0}, Case{kChannelMask, 0.1875f, 2, 1},
                        Case{kChannelMask, 1, 8, 8}, Case{kChannelMask, 32, 256, 256},
                        Case{kChannelMask, 64, 512, 512}, Case{kChannelMask, 128, 1024, 1023},
                        Case{kChannelMask, 192, 1536, 1534}, Case{kMasterMask, 2, 496, 16},
                        Case{kMasterMask, 127, 31496, 1015}, Case{kMasterMask, 128, 31744, 1023}}) {
    DelayParams params;
    params.left = c.p;
    params.right = c.p + 1;
    params.depth = c.p;
    DelayUnit unit(c.mask, params);
    EXPECT_EQ(unit.delay.delayLeft, c.delay) << c.mask << " " << c.p;
    EXPECT_EQ(unit.delay.delayRight, c.delay + (c.mask - 1023) / 128) << c.mask << " " << c.p;
    EXPECT_EQ(unit.delay.depth, c.depth) << c.mask << " " << c.p;
  }
}

TEST(ModulatedDelaySet, ModulationRateFollowsItsCurveAtEverySampleRate) {
  FpModeGuard fpMode;
  // Exact where the curve is a power of two: 1973915.5 × 2^(10 (p/128 − 1)) × 44100/rate.
  struct Case {
    float p;
    double sampleRate;
    int32_t step;
  };
  for (const Case& c : {Case{0, 44100, 1928}, Case{64, 44100, 61685}, Case{128, 44100, 1973916},
                        Case{0, 22050, 3855}, Case{128, 22050, 3947831}, Case{64, 88200, 30842},
                        Case{128, 88200, 986958}}) {
    DelayParams params;
    params.rate = c.p;
    DelayUnit unit(kChannelMask, params, c.sampleRate);
    EXPECT_EQ(unit.delay.phaseStep, c.step) << c.p << " " << c.sampleRate;
  }
  // Elsewhere within one step of the closed form; the frequency is 20.2678 × the curve in Hz,
  // whatever the sample rate.
  for (double sampleRate : {44100.0, 48000.0}) {
    for (int p = 0; p <= 128; ++p) {
      DelayParams params;
      params.rate = static_cast<float>(p);
      DelayUnit unit(kChannelMask, params, sampleRate);
      const double curve = std::exp2(10.0 * (p / 128.0 - 1.0));
      EXPECT_NEAR(unit.delay.phaseStep, curve * 1973915.5 * 44100.0 / sampleRate, 1.0) << p;
      const double hertz = unit.delay.phaseStep * sampleRate / 4294967296.0;
      EXPECT_NEAR(hertz, 20.2678 * curve, 20.2678 * curve * 1e-3) << p;
    }
  }
  DelayParams params;
  params.rate = 127;
  DelayUnit unit(kChannelMask, params);
  EXPECT_NEAR(unit.delay.phaseStep * 44100.0 / 4294967296.0, 19.2, 0.05);
}

TEST(ModulatedDelaySet, PhaseOffsetIsAShareOfACycle) {
  FpModeGuard fpMode;
  struct Case {
    float p;
    uint32_t offset;  // (p − 64)/128 of a cycle of 2^32
  };
  for (const Case& c :
       {Case{64, 0}, Case{96, 0x40000000u}, Case{80, 0x20000000u}, Case{65, 0x02000000u},
        Case{32, 0xC0000000u}, Case{128, 0x80000000u}, Case{0, 0x80000000u}, Case{192, 0}}) {
    DelayParams params;
    params.phase = c.p;
    DelayUnit unit(kChannelMask, params);
    EXPECT_EQ(static_cast<uint32_t>(unit.delay.phaseOffset), c.offset) << c.p;
  }
}

// ---------------------------------------------------------------------------------------------
// Rendering

TEST(ModulatedDelay, MixOf64FreezesTheUnitAndItResumesWhereItStopped) {
  FpModeGuard fpMode;
  DelayParams active{100, 90, 20, 30, 100, 50, 80};
  DelayUnit frozen(kChannelMask, active);
  DelayUnit reference(kChannelMask, active);
  std::vector<float> warmUp = stereoSignal(300);
  std::vector<float> copy = warmUp;
  renderChannel(frozen, warmUp);
  renderChannel(reference, copy);

  DelayParams bypass = active;
  bypass.mix = 64;
  bypass.depth = 128;  // the other parameters may change meanwhile
  frozen.set(bypass);
  const std::vector<float> ringsBefore = frozen.rings();
  const ModulatedDelay stateBefore = frozen.delay;
  std::vector<float> block = stereoSignal(128);
  const std::vector<float> untouched = block;
  renderChannel(frozen, block);
  EXPECT_EQ(block, untouched);
  EXPECT_EQ(frozen.rings(), ringsBefore);
  EXPECT_EQ(frozen.delay.writePos, stateBefore.writePos);
  EXPECT_EQ(frozen.delay.phase, stateBefore.phase);

  // Back on, it carries on exactly as a unit that never paused.
  frozen.set(active);
  std::vector<float> next = stereoSignal(500);
  std::vector<float> nextCopy = next;
  renderChannel(frozen, next);
  renderChannel(reference, nextCopy);
  EXPECT_EQ(next, nextCopy);

  // The master form adds nothing.
  DelayUnit master(kMasterMask, bypass);
  const std::vector<float> input(256, 0.5f);
  std::vector<float> mix(512, 0.25f);
  renderMasterBus(master, input, mix);
  EXPECT_EQ(mix, std::vector<float>(512, 0.25f));
  EXPECT_EQ(master.delay.writePos, 0);
  EXPECT_EQ(master.delay.phase, 0u);
}

// Without modulation or feedback and at full wet the output is the input, plus the guard,
// delayed: by D samples on the right and D − 1 on the left for a base delay D ≥ 2; a tap at
// a smaller delay reads the far end of the ring, the right one the slot about to be written.
TEST(ModulatedDelay, FullWetHearsOnlyTheDelayedSignal) {
  FpModeGuard fpMode;
  struct Case {
    float mix, left, right;
    size_t delayLeft, delayRight;
    uint32_t block;
  };
  for (const Case& c :
       {Case{128, 10, 10, 79, 80, 128}, Case{0, 10, 10, 79, 80, 128},
        Case{128, 0, 0, 2047, 2048, 128}, Case{0, 0.0625f, 0.0625f, 2047, 2048, 100},
        Case{0, 128, 128, 1023, 1024, 77}, Case{128, 1, 3, 7, 24, 128}}) {
    DelayParams params;
    params.mix = c.mix;
    params.left = c.left;
    params.right = c.right;
    DelayUnit unit(kChannelMask, params);
    const size_t frames = 2600;
    const std::vector<float> input = stereoSignal(frames);
    std::vector<float> output = input;
    renderChannel(unit, output, c.block);
    const float wet = c.mix == 128 ? 1.0f : -1.0f;
    for (size_t n = 0; n < frames; ++n) {
      const float left = n >= c.delayLeft ? input[2 * (n - c.delayLeft)] + 0x1p-18f : 0.0f;
      const float right = n >= c.delayRight ? input[2 * (n - c.delayRight) + 1] + 0x1p-18f : 0.0f;
      ASSERT_EQ(output[2 * n], wet * left) << c.left << " frame " << n;
      ASSERT_EQ(output[2 * n + 1], wet * right) << c.right << " frame " << n;
    }
    EXPECT_TRUE(unit.marginsIntact());
  }
}

TEST(ModulatedDelay, MasterAddsTheWetSignalOfItsMonoInput) {
  FpModeGuard fpMode;
  struct Case {
    float mix, left, right;
    size_t delayLeft, delayRight;
  };
  // 127 steps of 248 samples: 31496 samples, 714 ms at 44100 Hz.
  for (const Case& c : {Case{128, 127, 127, 31495, 31496}, Case{0, 2, 128, 495, 31744},
                        Case{96, 0, 1, 32767, 248}}) {
    DelayParams params;
    params.mix = c.mix;
    params.left = c.left;
    params.right = c.right;
    DelayUnit unit(kMasterMask, params);
    const size_t frames = 33000;
    std::vector<float> input(frames);
    for (size_t n = 0; n < frames; ++n) input[n] = dyadic(n, 2);
    std::vector<float> output(2 * frames, 0.5f);
    renderMasterBus(unit, input, output);
    const float wet = (c.mix - 64.0f) / 64.0f;
    for (size_t n = 0; n < frames; ++n) {
      const float left = n >= c.delayLeft ? input[n - c.delayLeft] + 0x1p-18f : 0.0f;
      const float right = n >= c.delayRight ? input[n - c.delayRight] + 0x1p-18f : 0.0f;
      ASSERT_EQ(output[2 * n], 0.5f + wet * left) << c.left << " frame " << n;
      ASSERT_EQ(output[2 * n + 1], 0.5f + wet * right) << c.right << " frame " << n;
    }
    EXPECT_TRUE(unit.marginsIntact());
  }
}

// An impulse comes back every 80 samples on the right (79 on the left) scaled by the feedback
// once more each time.
TEST(ModulatedDelay, FeedbackRepeatsTheEchoes) {
  FpModeGuard fpMode;
  for (float p : {96.0f, 32.0f, 128.0f, 0.0f, 200.0f}) {
    DelayParams params;
    params.mix = 128;
    params.feedback = p;
    params.left = params.right = 10;
    DelayUnit unit(kChannelMask, params);
    std::vector<float> buffer(2 * 400, 0.0f);
    buffer[0] = buffer[1] = 1.0f;
    renderChannel(unit, buffer);
    const double feedback = std::clamp((p - 64.0) / 64.0, -1.0, 1.0);
    for (size_t n = 0; n < 400; ++n) {
      double left = 0.0, right = 0.0;
      if (n >= 79 && n % 79 == 0) left = std::pow(feedback, n / 79 - 1);
      if (n >= 80 && n % 80 == 0) right = std::pow(feedback, n / 80 - 1);
      EXPECT_NEAR(buffer[2 * n], left, 1e-4) << p << " frame " << n;
      EXPECT_NEAR(buffer[2 * n + 1], right, 1e-4) << p << " frame " << n;
    }
  }
}

// A ramp through the delay shows the tap's delay at every frame: the input n frames in is n,
// so the output is n minus the delay. The base delay is 512 samples, the depth 1023 and the
// rate 20.2678 Hz; the triangle takes each side from its base delay to 1023 samples more and
// back within a cycle, the right side (p − 64)/128 of a cycle ahead of the left.
TEST(ModulatedDelay, TriangleModulationSweepsBothTaps) {
  FpModeGuard fpMode;
  const double cycles = 1973916.0 / 4294967296.0;  // per frame at p = 128
  for (float p : {64.0f, 96.0f, 0.0f, 32.0f, 70.0f}) {
    DelayParams params{128, 64, 64, 64, 128, 128, p};
    DelayUnit unit(kChannelMask, params);
    const size_t frames = 9000;
    std::vector<float> buffer(2 * frames);
    for (size_t n = 0; n < frames; ++n) buffer[2 * n] = buffer[2 * n + 1] = static_cast<float>(n);
    renderChannel(unit, buffer, 100);
    const auto triangle = [](double cycle) {
      const double u = cycle - std::floor(cycle);
      return u < 0.5 ? 2.0 * u : 2.0 - 2.0 * u;
    };
    const double offset = (p - 64.0) / 128.0;
    double lowest = 1e9, highest = 0;
    for (size_t n = 2048; n < frames; ++n) {
      const double u = static_cast<double>(n) * cycles;
      const double left = 512.0 - 1.0 + 1023.0 * triangle(u);
      const double right = 512.0 + 1023.0 * triangle(u + offset);
      ASSERT_NEAR(static_cast<double>(n) - buffer[2 * n], left, 2e-3) << p << " frame " << n;
      ASSERT_NEAR(static_cast<double>(n) - buffer[2 * n + 1], right, 2e-3) << p << " frame " << n;
      lowest = std::min(lowest, n - static_cast<double>(buffer[2 * n + 1]));
      highest = std::max(highest, n - static_cast<double>(buffer[2 * n + 1]));
    }
    EXPECT_LT(lowest, 513.0);
    EXPECT_GT(highest, 1534.0);
  }
}

// Patch bytes up to 255 and the modulation's whole range: whatever the parameters, the unit
// reads and writes its rings only, and its output stays finite.
TEST(ModulatedDelay, NoParameterLeadsOutsideTheRings) {
  FpModeGuard fpMode;
  const std::array<DelayParams, 6> cases = {DelayParams{128, 128, 128, 128, 128, 128, 128},
                                            DelayParams{0, 0, 0, 0, 0, 0, 0},
                                            DelayParams{255, 255, 255, 255, 255, 255, 255},
                                            DelayParams{200, 180, 255, 0, 90, 255, 0},
                                            DelayParams{1, 250, 0, 255, 255, 0, 250},
                                            DelayParams{64.5f, 127, 129, 200, 60, 160, 1}};
  for (int32_t mask : {kChannelMask, kMasterMask}) {
    for (double sampleRate : {44100.0, 22050.0}) {
      for (const DelayParams& params : cases) {
        DelayUnit unit(mask, params, sampleRate);
        const size_t frames = static_cast<size_t>(mask) + 1 + 3000;
        std::vector<float> buffer = stereoSignal(frames);
        std::vector<float> mono(frames);
        for (size_t n = 0; n < frames; ++n) mono[n] = dyadic(n, 3);
        if (mask == kChannelMask) {
          renderChannel(unit, buffer);
        } else {
          std::fill(buffer.begin(), buffer.end(), 0.0f);
          renderMasterBus(unit, mono, buffer);
        }
        EXPECT_TRUE(unit.marginsIntact()) << mask << " " << params.left << " " << params.depth;
        EXPECT_TRUE(
            std::all_of(buffer.begin(), buffer.end(), [](float v) { return std::isfinite(v); }))
            << mask << " " << params.left << " " << params.depth;
        EXPECT_GE(unit.delay.writePos, 0);
        EXPECT_LE(unit.delay.writePos, mask);
      }
    }
  }
}

}  // namespace
}  // namespace qlt
