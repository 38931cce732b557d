// The master bus's low and high cut, the level meters, and the silence before the globals.
#include "synth/master_bus.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

std::unique_ptr<Synth> synthWithCuts(uint8_t lowCut, uint8_t highCut) {
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  uint8_t globals[GlobalParams::kCount] = {};
  globals[GlobalParams::kLowCut] = lowCut;
  globals[GlobalParams::kHighCut] = highCut;
  Synth::setGlobals(*synth, globals);
  return synth;
}

TEST(MasterCuts, CoefficientsFollowTheirBytesAtEveryRate) {
  struct Case {
    uint8_t byte;
    float coefficient;
  };
  for (const Case& c :
       {Case{127, 1.0f}, Case{63, 0.25f}, Case{0, 1.0f / 16384}, Case{31, 0.0625f}}) {
    for (uint32_t rate : {22050u, 44100u, 96000u}) {
      auto synth = std::make_unique<Synth>();
      Synth::initialise(*synth, nullptr, 0, rate);
      uint8_t globals[GlobalParams::kCount] = {};
      globals[GlobalParams::kLowCut] = globals[GlobalParams::kHighCut] = c.byte;
      Synth::setGlobals(*synth, globals);
      EXPECT_EQ(synth->master.lowCutCoefficient, c.coefficient) << int{c.byte};
      EXPECT_EQ(synth->master.highCutCoefficient, c.coefficient) << int{c.byte};
    }
  }
}

TEST(MasterCuts, HighCutAt127PassesTheLowCutExactly) {
  // Low cut at byte 63 (a = 0.25): y = x − s, s += a y. High cut open: the output is y.
  auto synth = synthWithCuts(63, 127);
  const float in[4] = {1.0f, -0.5f, 0.25f, 0.75f};
  std::vector<float> mix = {in[0], in[1], in[2], in[3]};  // two frames
  renderCuts(synth->master, mix.data(), 2);
  float s[2] = {0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    const float y = in[i] - s[i % 2];
    s[i % 2] += 0.25f * y;
    EXPECT_EQ(mix[i], y) << i;
  }
  EXPECT_EQ(synth->master.highCutLeft, 0.0f);  // untouched while open
}

TEST(MasterCuts, LowCutAt127LeavesTheFirstDifference) {
  auto synth = synthWithCuts(127, 127);
  std::vector<float> mix(2 * 8, 0.6f);
  renderCuts(synth->master, mix.data(), 8);
  EXPECT_EQ(mix[0], 0.6f);
  EXPECT_EQ(mix[1], 0.6f);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(mix[i], 0.0f) << i;
}

TEST(MasterCuts, HighCutSmoothsByItsCoefficient) {
  // Byte 63: b = 0.25; with the low cut at 0 a unit step mostly passes it, and the high cut's
  // state moves a quarter of the way each frame.
  auto synth = synthWithCuts(0, 63);
  std::vector<float> mix(2 * 3, 1.0f);
  renderCuts(synth->master, mix.data(), 3);
  const float a = 1.0f / 16384;
  float s = 0.0f, h = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float y = 1.0f - s;
    s += a * y;
    h += 0.25f * (y - h);
    EXPECT_EQ(mix[2 * i], h) << i;
  }
  EXPECT_NEAR(mix[0], 0.25f, 1e-7f);
  // Byte 0 leaves the output nearly silent.
  auto quiet = synthWithCuts(0, 0);
  std::vector<float> loud(2 * 128, 1.0f);
  renderCuts(quiet->master, loud.data(), 128);
  EXPECT_LT(loud[2 * 127], 128.0f / 16384);
}

TEST(Meters, PeakWithDecayAndMeanSquare) {
  constexpr float kDecay = 0.9998999834060669f;
  // A constant 0.5 settles at 0.5 × 0.9999 (each frame: the larger of the two, then decay).
  float meter[2] = {0.0f, 0.0f};
  std::vector<float> half(2 * 128, 0.5f);
  updateMeter(meter, half.data(), 128, MeterMode::Peak);
  EXPECT_EQ(meter[0], 0.5f * kDecay);
  EXPECT_EQ(meter[1], 0.5f * kDecay);
  // Mean square: the block's value alone, no root.
  updateMeter(meter, half.data(), 128, MeterMode::MeanSquare);
  EXPECT_EQ(meter[0], 0.25f);
  // A single 1.0 then silence: 0.9999 after that frame, 0.9999^129 128 frames later.
  float peak[2] = {0.0f, 0.0f};
  std::vector<float> click(2 * 129, 0.0f);
  click[0] = 1.0f;
  click[1] = -1.0f;
  updateMeter(peak, click.data(), 1, MeterMode::Peak);
  EXPECT_EQ(peak[0], kDecay);
  EXPECT_EQ(peak[1], kDecay);
  updateMeter(peak, click.data() + 2, 128, MeterMode::Peak);
  EXPECT_NEAR(peak[0], std::pow(0.9999, 129), 1e-5);
  EXPECT_NEAR(peak[0], 0.9872f, 1e-4f);
}

// The held peak takes the larger of itself and the sample as fmax does, also when either is
// not a number (a held NaN is left by a mean-square block of a NaN sample).
TEST(Meters, PeakTakesTheLargerAsFmaxDoesWithNotANumber) {
  constexpr float kDecay = 0.9998999834060669f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> cases[] = {{0.25f, 0.5f}, {0.5f, -0.25f}, {nan, 0.5f},
                                           {0.25f, nan},  {nan, nan},     {0.0f, -0.0f}};
  for (const auto& [held, sample] : cases) {
    float meter[2] = {held, held};
    const float frame[2] = {sample, sample};
    updateMeter(meter, frame, 1, MeterMode::Peak);
    const float expected = std::fmax(held, std::fabs(sample)) * kDecay;
    EXPECT_EQ(std::bit_cast<uint32_t>(meter[0]), std::bit_cast<uint32_t>(expected))
        << held << " " << sample;
  }
}

TEST(Meters, ModeSurvivesUntilInitialise) {
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  Synth::setMeterMode(*synth, 1);
  EXPECT_EQ(synth->meterMode, MeterMode::MeanSquare);
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  EXPECT_EQ(synth->meterMode, MeterMode::Peak);
}

TEST(Meters, ModeZeroIsPeakAndAnyOtherMeanSquare) {
  const std::pair<uint32_t, MeterMode> cases[] = {{0, MeterMode::Peak},
                                                  {1, MeterMode::MeanSquare},
                                                  {2, MeterMode::MeanSquare},
                                                  {256, MeterMode::MeanSquare},
                                                  {0xFFFFFFFFu, MeterMode::MeanSquare}};
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  for (const auto& [mode, expected] : cases) {
    Synth::setMeterMode(*synth, mode);
    EXPECT_EQ(synth->meterMode, expected) << mode;
  }
}

// A sounding sine on channel 0 at full volume.
std::vector<uint8_t> sineBank() { return test::buildPatchBank({test::sinePatch(128, 40)}); }

TEST(MasterBus, SilentBeforeTheGlobalsWhileTheChannelMetersMove) {
  const std::vector<uint8_t> bank = sineBank();
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  const uint8_t note[] = {0x90, 69, 127, 0xFD};
  Synth::processMessages(*synth, note, sizeof note);
  std::vector<float> out(2 * 1024, 1.0f);
  Synth::render(*synth, out.data(), 1024, nullptr, 0);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  float left = 0.0f, right = 0.0f;
  Synth::channelLevels(*synth, 0, left, right);
  EXPECT_GT(left, 0.1f);
  EXPECT_GT(right, 0.1f);

  // With the globals set (high cut open, reverb silent, delay bypassed), the sine comes out.
  uint8_t globals[GlobalParams::kCount] = {};
  globals[GlobalParams::kDelay + ModulatedDelayParams::kMix] = 64;  // no effect
  globals[GlobalParams::kHighCut] = 127;                            // open
  Synth::setGlobals(*synth, globals);
  Synth::render(*synth, out.data(), 1024, nullptr, 0);
  float loudest = 0.0f;
  for (float s : out) loudest = std::fmax(loudest, std::fabs(s));
  EXPECT_GT(loudest, 0.1f);
  Synth::masterLevels(*synth, left, right);
  EXPECT_GT(left, 0.1f);

  // Mean-square meters show where they listen: the master its output, block by block.
  Synth::setMeterMode(*synth, 1);
  Synth::render(*synth, out.data(), 128, nullptr, 0);  // exactly the next block
  float sum = 0.0f;
  for (int i = 0; i < 128; ++i) sum += out[2 * i] * out[2 * i];
  Synth::masterLevels(*synth, left, right);
  EXPECT_EQ(left, sum / 128.0f);
}

// A channel's meter reads its strip's output before the volume: at volume 0 it still moves.
TEST(MasterBus, ChannelMetersListenBeforeTheVolume) {
  const std::vector<uint8_t> bank = test::buildPatchBank({test::sinePatch(0, 40)});
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  const uint8_t note[] = {0x90, 69, 127, 0xFD};
  Synth::processMessages(*synth, note, sizeof note);
  std::vector<float> out(2 * 1024);
  Synth::render(*synth, out.data(), 1024, nullptr, 0);
  float left = 0.0f, right = 0.0f;
  Synth::channelLevels(*synth, 0, left, right);
  EXPECT_GT(left, 0.1f);
}

// A block that reaches the master bus not finite clears its states and leaves the output
// silent; the next block sounds as from a new instance.
TEST(MasterBus, ABlockThatIsNotFiniteIsSilencedAndTheBusStartsAfresh) {
  uint8_t globals[GlobalParams::kCount] = {};
  globals[GlobalParams::kReverb + ReverbParams::kDecay] = 100;
  globals[GlobalParams::kReverb + ReverbParams::kLevel] = 100;
  globals[GlobalParams::kDelay + ModulatedDelayParams::kMix] = 100;
  globals[GlobalParams::kDelay + ModulatedDelayParams::kFeedback] = 100;
  globals[GlobalParams::kHighCut] = 100;
  // One 128-frame block of the master bus on the instance's own buffers.
  const auto renderMasterBus = [](Synth& synth) {
    const MasterBusBuffers buffers{synth.mainMix, synth.reverbBus, synth.delayBus,
                                   synth.voiceBuffer};
    render(synth.master, buffers, 128, synth.globalParameters, synth.rates, synth.meterMode);
  };
  const auto fill = [](Synth& synth, float reverbValue) {
    for (uint32_t i = 0; i < 2 * 128; ++i) synth.mainMix[i] = 0.25f;
    for (uint32_t i = 0; i < 128; ++i) synth.reverbBus[i] = synth.delayBus[i] = 0.25f;
    synth.reverbBus[3] = reverbValue;
  };
  auto synth = std::make_unique<Synth>();
  auto fresh = std::make_unique<Synth>();
  for (Synth* s : {synth.get(), fresh.get()}) {
    Synth::initialise(*s, nullptr, 0, kOutputSampleRate);
    Synth::setGlobals(*s, globals);
  }
  fill(*synth, 0.25f);
  renderMasterBus(*synth);
  fill(*synth, std::nanf(""));
  renderMasterBus(*synth);
  for (uint32_t i = 0; i < 2 * 128; ++i) ASSERT_EQ(synth->mainMix[i], 0.0f) << i;

  fill(*synth, 0.25f);
  fill(*fresh, 0.25f);
  renderMasterBus(*synth);
  renderMasterBus(*fresh);
  for (uint32_t i = 0; i < 2 * 128; ++i) ASSERT_EQ(synth->mainMix[i], fresh->mainMix[i]) << i;
}

}  // namespace
}  // namespace qlt
