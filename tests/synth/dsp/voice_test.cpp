// The voice: routing of its two filters, its loudness ramp and panning, what note-on resets,
// and how long it lives.
#include "synth/dsp/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/math.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

namespace param = test::param;

constexpr uint32_t kBlock = 128;

// A voice driven directly with parameter values, with its own work buffers.
struct VoiceRig {
  SynthRates rates = ratesFor(kOutputSampleRate);
  SynthVoice voice{};
  float params[VoiceParams::kCount] = {};
  std::vector<float> mono = std::vector<float>(kBlock), mono2 = std::vector<float>(kBlock);
  std::vector<float> channel = std::vector<float>(2 * kBlock);
  std::vector<float> auxA = std::vector<float>(2 * kBlock), auxB = std::vector<float>(2 * kBlock);

  VoiceRig() {
    init(voice, 1, 2);
    params[param::kPan] = 64;            // centred
    params[param::kTranspose] = 64;      // untransposed
    params[param::kFilterBalance] = 64;  // balance in the middle
    // Env 1: attack 0 (one step to the top), sustain at the top …
    params[param::kEnv1Sustain] = 128;
    params[param::kEnv1SustainSlope] = 64;  // … held flat
    params[param::kEnv1Depth] = 128;        // … at full depth
  }
  // Oscillator 1 as the aux-bus reader: a constant `level` from aux bus A (both sides 0.5,
  // summed and scaled by 0.6).
  void constantSource(float level) {
    params[param::kOsc1Wave] = 6;       // AuxA
    params[param::kOsc1Level] = level;  // gain level ÷ 128
    for (float& s : auxA) s = 0.5f;
  }
  void start(int note = 60) {
    set(voice, params, rates);
    noteOn(voice, note, 100, rates);
  }
  // One block: refresh, control step, render; returns the channel buffer.
  const std::vector<float>& block() {
    set(voice, params, rates);
    advanceBlock(voice, rates);
    for (float& s : channel) s = 0.0f;
    render(voice, VoiceBuffers{mono.data(), mono2.data(), channel.data(), auxA.data(), auxB.data()},
           kBlock, rates);
    return channel;
  }
};

// The first block after a note: the loudness ramps from 0 to 1 across it (attack 0 reaches the
// top in one step), the source is a constant c that the voice's DC filter lets decay as c Rⁱ,
// and each side gets its pan gain plus the guard offset.
TEST(Voice, RampsItsLoudnessAcrossTheBlockAndPansIt) {
  VoiceRig rig;
  rig.constantSource(128.0f);    // c = 0.6
  rig.params[param::kPan] = 32;  // pan: left √0.75, right √0.25
  rig.start();
  const std::vector<float>& out = rig.block();
  const double c = 0.6000000238418579, r = 1.0 - 126.0 / 44100.0;
  for (uint32_t i = 0; i < kBlock; ++i) {
    const double s = c * std::pow(r, i) * (i / 128.0);
    ASSERT_NEAR(out[2 * i], s * std::sqrt(0.75) + 0x1p-18, 2e-6) << i;
    ASSERT_NEAR(out[2 * i + 1], s * 0.5 + 0x1p-18, 2e-6) << i;
  }
  EXPECT_FLOAT_EQ(rig.voice.ampRamp, 1.0f);  // and stays there for the next block
}

// With both filters passing the signal unchanged, the routings differ only in how often the
// signal is counted: once in series or alone, gain1 + gain2 times in parallel.
TEST(Voice, RoutesItsFiltersAloneInSeriesOrInParallel) {
  struct Case {
    float routing, balance;
    double factor;
  };
  const Case cases[] = {{0, 64, 1.0}, {1, 64, 1.0}, {5, 64, 1.0}, {2, 64, 2.0},
                        {2, 96, 1.5}, {2, 32, 1.5}, {2, 0, 1.0},  {2, 128, 1.0}};
  double single = 0.0;
  for (const Case& c : cases) {
    VoiceRig rig;
    rig.constantSource(64.0f);
    rig.params[param::kFilterRouting] = c.routing;
    rig.params[param::kFilterBalance] = c.balance;
    rig.start();
    double sum = 0.0;
    for (int b = 0; b < 3; ++b) {
      const std::vector<float>& out = rig.block();
      for (uint32_t i = 0; i < kBlock; ++i) sum += out[2 * i] - 0x1p-18;
    }
    if (single == 0.0) single = sum;
    EXPECT_NEAR(sum / single, c.factor, 1e-5) << c.routing << " " << c.balance;
  }
}

TEST(Voice, SingleRoutingLeavesTheSecondFilterAlone) {
  VoiceRig rig;
  rig.constantSource(64.0f);
  rig.params[param::kFilter2Mode] = 1;  // filter 2: low-pass
  rig.params[param::kFilter2Cutoff] = 64;
  rig.params[param::kFilter2Resonance] = 64;
  for (float routing : {0.0f, 1.0f}) {
    rig.params[param::kFilterRouting] = routing;
    rig.start();
    rig.block();
    const bool moved = rig.voice.filter2.svfLow != 0.0f || rig.voice.filter2.svfBand != 0.0f;
    EXPECT_EQ(moved, routing != 0.0f) << routing;
  }
}

TEST(Voice, NoteOnResetsWhatItsNoteResetAsksFor) {
  struct Case {
    float noteReset;
    bool phasesZero, levelsZero;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
    VoiceRig rig;
    // A sounding oscillator, so that phases and filter states move.
    rig.params[param::kOsc1Wave] = 1;
    rig.params[param::kOsc1Level] = 64;
    rig.params[param::kFilter1Mode] = 1;
    rig.params[param::kFilter1Cutoff] = 80;
    rig.params[param::kEnv1Release] = 100;  // a slow release
    rig.params[param::kNoteReset] = c.noteReset;
    rig.start();
    rig.block();
    rig.block();
    noteOff(rig.voice);
    rig.block();
    ASSERT_EQ(rig.voice.env1.stage, EnvelopeStage::Release);
    const float level = rig.voice.env1.level, ramp = rig.voice.ampRamp;
    ASSERT_GT(level, 0.0f);
    ASSERT_NE(rig.voice.osc1.phase, 0u);
    ASSERT_NE(rig.voice.filter1.svfLow, 0.0f);
    noteOn(rig.voice, 64, 90, rig.rates);
    EXPECT_EQ(rig.voice.env1.stage, EnvelopeStage::Attack) << c.noteReset;
    EXPECT_EQ(rig.voice.gate, 1);
    EXPECT_EQ(rig.voice.osc1.phase == 0u, c.phasesZero) << c.noteReset;
    EXPECT_EQ(rig.voice.env1.level, c.levelsZero ? 0.0f : level) << c.noteReset;
    EXPECT_EQ(rig.voice.ampRamp, c.levelsZero ? 0.0f : ramp) << c.noteReset;
    EXPECT_EQ(rig.voice.filter1.svfLow == 0.0f, c.levelsZero) << c.noteReset;
    EXPECT_EQ(rig.voice.note, 64);
    EXPECT_EQ(rig.voice.velocity, 90.0f);
    EXPECT_EQ(rig.voice.osc1.note, 64.0f);
    // The DC filter starts afresh at every note.
    EXPECT_EQ(rig.voice.dcFilter.leftInput, 0.0f);
    EXPECT_EQ(rig.voice.dcFilter.leftOutput, 0.0f);
  }
}

// A voice whose loudness envelope has no depth is silent, but it lives as long as the envelope
// runs: the synthesizer frees it in the block in which the envelope ends, not before.
TEST(Voice, WithoutDepthItIsSilentButLivesUntilItsEnvelopeEnds) {
  test::TestPatch patch;
  patch.set(param::kPan, 64)
      .set(param::kTranspose, 64)
      .set(param::kOsc1Wave, 1)
      .set(param::kOsc1Level, 127);  // a loud saw …
  patch.set(param::kEnv1Attack, 0)
      .set(param::kEnv1Sustain, 128)
      .set(param::kEnv1SustainSlope, 64)
      .set(param::kEnv1Release, 20)
      .set(param::kEnv1Depth, 0);  // … at depth 0
  const std::vector<uint8_t> bank = test::buildPatchBank({patch});
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  const uint8_t on[] = {0x90, 60, 100, 0xFD}, off[] = {0x80, 60, 0, 0xFD};
  Synth::processMessages(*synth, on, sizeof on);
  std::vector<float> out(2 * kBlock);
  for (int b = 0; b < 4; ++b) {
    Synth::render(*synth, out.data(), kBlock, nullptr, 0);
    ASSERT_EQ(synth->voiceChannel[0], 0) << b;
    // Its loudness stays 0: every sample it adds is 0 × signal plus the guard offset.
    ASSERT_EQ(synth->voices[0].ampRamp, 0.0f) << b;
    ASSERT_EQ(synth->voices[0].ampRampStep, 0.0f) << b;
    ASSERT_GT(synth->voices[0].env1.level, 0.0f) << b;
  }
  Synth::processMessages(*synth, off, sizeof off);
  // Release 20 keeps 1 − 2^(−11 × 20/128) of the level a step: from 128 down to the floor
  // 2^−13 (a factor 2^−20) that takes 39 steps, one a block.
  const double steps = std::ceil(20.0 * std::log(2.0) / -std::log(1.0 - std::pow(2.0, -1.71875)));
  ASSERT_EQ(steps, 39.0);
  int blocks = 0;
  while (synth->voiceChannel[0] == 0 && blocks < 100) {
    Synth::render(*synth, out.data(), kBlock, nullptr, 0);
    ++blocks;
  }
  EXPECT_EQ(blocks, 39);
  EXPECT_EQ(synth->voices[0].env1.stage, EnvelopeStage::Off);
}

// A voice whose block is not finite (here its oscillator reads an infinite aux bus) adds
// nothing to the channel, not even the guard offset, and starts its signal units afresh: the
// next block with a finite source sounds again.
TEST(Voice, ABlockThatIsNotFiniteAddsNothingAndClearsTheUnits) {
  VoiceRig rig;
  rig.constantSource(128.0f);  // through bypassed filters into the DC filter
  rig.start();
  rig.block();
  for (float& s : rig.auxA) s = INFINITY;
  for (float s : rig.block()) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(rig.voice.dcFilter.leftInput, 0.0f);
  EXPECT_EQ(rig.voice.dcFilter.leftOutput, 0.0f);

  for (float& s : rig.auxA) s = 0.5f;
  float loudest = 0.0f;
  for (float s : rig.block()) {
    ASSERT_TRUE(std::isfinite(s));
    loudest = std::fmax(loudest, std::fabs(s));
  }
  EXPECT_GT(loudest, 0.01f);
}

}  // namespace
}  // namespace qlt
