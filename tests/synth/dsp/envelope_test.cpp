// Tests of the envelope unit: its parameter mapping, its stage sequences step by step and its
// durations, against values worked out by hand or in closed form.
#include "synth/dsp/envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/support/unit_values.h"

namespace qlt {
namespace {

using Params = test::EnvelopeValues;  // attack, decay, sustain, sustain slope, release, depth

constexpr EnvelopeStage kOff = EnvelopeStage::Off;
constexpr EnvelopeStage kAttack = EnvelopeStage::Attack;
constexpr EnvelopeStage kDecay = EnvelopeStage::Decay;
constexpr EnvelopeStage kSustain = EnvelopeStage::Sustain;
constexpr EnvelopeStage kRelease = EnvelopeStage::Release;

// The envelope as a voice's note-on leaves it: parameters set, in the attack, at `level`.
Envelope started(const Params& params, float level = 0.0f) {
  Envelope envelope{};
  init(envelope);
  set(envelope, test::values(params));
  envelope.level = level;
  envelope.stage = kAttack;
  return envelope;
}

// Closed forms of the mappings, in double precision.
double attackStep(double p) { return std::exp2(7.0 - 0.09375 * p); }
double fallFactor(double p) { return 1.0 - std::exp2(-11.0 * p / 128.0); }
double sustainFactor(double p) { return std::exp2(0.0019375 * (p - 64.0)); }

TEST(Envelope, InitTurnsItOffAndKeepsTheLevel) {
  Envelope envelope{};
  envelope.stage = kSustain;
  envelope.level = 42.0f;
  init(envelope);
  EXPECT_EQ(envelope.stage, kOff);
  EXPECT_EQ(envelope.level, 42.0f);
}

TEST(Envelope, SetMapsTheParametersOntoStepsAndFactors) {
  for (float p : {0.0f, 1.0f, 32.0f, 64.0f, 100.5f, 127.0f, 128.0f, 255.0f}) {
    SCOPED_TRACE(p);
    Envelope envelope{};
    const Params params{p, p, p, p, p, p};
    set(envelope, test::values(params));
    EXPECT_FLOAT_EQ(envelope.attackStep, static_cast<float>(attackStep(p)));
    // 1 − 2^x in single precision keeps the absolute error of 2^x: a unit of 2^−24 or two.
    EXPECT_NEAR(envelope.decayFactor, fallFactor(p), 0x1p-23);
    EXPECT_EQ(envelope.sustainLevel, p);
    EXPECT_FLOAT_EQ(envelope.sustainFactor, static_cast<float>(sustainFactor(p)));
    EXPECT_NEAR(envelope.releaseFactor, fallFactor(p), 0x1p-23);
    EXPECT_EQ(envelope.outputGain, p / 128.0f);
  }
  // The landmarks: a jump to the top at attack 0, 2 per step at 64, 1/30 at 127; no decay
  // time at 0; a held sustain at slope 64.
  Envelope envelope{};
  const Params low{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  set(envelope, test::values(low));
  EXPECT_EQ(envelope.attackStep, 128.0f);
  EXPECT_EQ(envelope.decayFactor, 0.0f);
  EXPECT_NEAR(envelope.sustainFactor, 0.91764f, 1e-5f);
  const Params middle{64.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f};
  set(envelope, test::values(middle));
  EXPECT_EQ(envelope.attackStep, 2.0f);
  EXPECT_NEAR(envelope.decayFactor, 0.9779f, 1e-4f);
  EXPECT_EQ(envelope.sustainFactor, 1.0f);
  EXPECT_EQ(envelope.outputGain, 0.5f);
  const Params high{127.0f, 127.0f, 127.0f, 127.0f, 127.0f, 127.0f};
  set(envelope, test::values(high));
  EXPECT_NEAR(envelope.attackStep, 0.0333f, 1e-4f);
  EXPECT_NEAR(envelope.releaseFactor, 0.99948f, 1e-5f);
  EXPECT_NEAR(envelope.sustainFactor, 1.08829f, 1e-5f);
}

struct Step {
  int32_t gate;         // 1 held, 0 released
  EnvelopeStage stage;  // after the step
  double level;         // after the step
};

struct Sequence {
  const char* name;
  Params params;
  EnvelopeStage stage;  // before the first step
  float level;
  std::vector<Step> steps;
};

// Release factors worked out by hand: 1 − 2^(−11 × 64/128) and 1 − 2^(−11 × 32/128).
const double r64 = 1.0 - std::exp2(-5.5);
const double r32 = 1.0 - std::exp2(-2.75);

TEST(Envelope, WalksThroughItsStagesStepByStep) {
  const std::vector<Sequence> cases = {
      {"attack 0, decay 0, sustain 0: top, sustain at 0, then off at the floor test",
       {0, 0, 0, 64, 64, 128},
       kAttack,
       0.0f,
       {{1, kDecay, 128.0}, {1, kSustain, 0.0}, {1, kOff, 0.0}}},
      {"decay 0 with sustain 100 lands on 100 and holds",
       {0, 0, 100, 64, 64, 128},
       kAttack,
       0.0f,
       {{1, kDecay, 128.0}, {1, kSustain, 100.0}, {1, kSustain, 100.0}}},
      {"a linear attack of 2 per step, then a decay by 1 − 2^−5.5 per step",
       {64, 64, 50, 64, 64, 64},
       kAttack,
       123.0f,
       {{1, kAttack, 125.0},
        {1, kAttack, 127.0},
        {1, kDecay, 128.0},
        {1, kDecay, 128.0 * r64},
        {1, kDecay, 128.0 * r64 * r64}}},
      {"released during the attack: the same step already falls",
       {64, 0, 0, 64, 64, 128},
       kAttack,
       0.0f,
       {{1, kAttack, 2.0},
        {1, kAttack, 4.0},
        {0, kRelease, 4.0 * r64},
        {0, kRelease, 4.0 * r64 * r64}}},
      {"released in the decay and in the sustain; attack 0 climbs back in one step",
       {0, 0, 100, 64, 32, 128},
       kAttack,
       0.0f,
       {{1, kDecay, 128.0},
        {0, kRelease, 128.0 * r32},
        {1, kDecay, 128.0},
        {1, kSustain, 100.0},
        {0, kRelease, 100.0 * r32}}},
      {"a key pressed again during the release resumes the attack from the level",
       {64, 0, 0, 64, 32, 128},
       kRelease,
       50.0f,
       {{0, kRelease, 50.0 * r32}, {1, kAttack, 50.0 * r32 + 2.0}}},
      {"a rising sustain stops at the top and stays in the sustain",
       {0, 0, 120, 127, 64, 128},
       kAttack,
       0.0f,
       {{1, kDecay, 128.0}, {1, kSustain, 120.0}, {1, kSustain, 128.0}, {1, kSustain, 128.0}}},
      {"a release of 0 ends in one step",
       {0, 0, 100, 64, 0, 128},
       kSustain,
       100.0f,
       {{0, kOff, 0.0}, {0, kOff, 0.0}}},
      {"off with the key released is silent, whatever level it kept",
       {0, 0, 0, 64, 64, 128},
       kOff,
       37.0f,
       {{0, kOff, 0.0}}},
      {"off with the key held starts the attack at once",
       {32, 0, 0, 64, 64, 128},
       kOff,
       0.0f,
       {{1, kAttack, 16.0}, {1, kAttack, 32.0}}},
  };
  for (const Sequence& sequence : cases) {
    SCOPED_TRACE(sequence.name);
    Envelope envelope = started(sequence.params, sequence.level);
    envelope.stage = sequence.stage;
    const double gain = sequence.params.depth / 128.0;
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i + 1);
      const Step& step = sequence.steps[i];
      tick(envelope, step.gate);
      EXPECT_EQ(envelope.stage, step.stage);
      EXPECT_FLOAT_EQ(envelope.level, static_cast<float>(step.level));
      EXPECT_FLOAT_EQ(envelope.output, static_cast<float>(step.level * gain));
    }
  }
}

// The voice's note-on puts the envelope into the attack; only a full reset also zeroes its
// level.
TEST(Envelope, NoteOnDuringTheReleaseRestartsFromTheLevelUnlessFullyReset) {
  const Params params{64, 0, 0, 64, 32, 128};
  for (bool fullReset : {false, true}) {
    SCOPED_TRACE(fullReset ? "full reset" : "no reset");
    Envelope envelope = started(params);
    for (int i = 0; i < 20; ++i) tick(envelope, 1);  // 40
    tick(envelope, 0);                               // 40 × r32
    ASSERT_EQ(envelope.stage, kRelease);
    const double released = 40.0 * r32;
    ASSERT_FLOAT_EQ(envelope.level, static_cast<float>(released));
    envelope.stage = kAttack;
    if (fullReset) envelope.level = 0.0f;
    tick(envelope, 1);
    EXPECT_EQ(envelope.stage, kAttack);
    EXPECT_FLOAT_EQ(envelope.level, static_cast<float>(fullReset ? 2.0 : released + 2.0));
  }
}

// Steps of an exponential fall from 128 to 2^−13: the first n with 128 fⁿ ≤ 2^−13.
int fallSteps(double factor) {
  return static_cast<int>(std::ceil(std::log(0x1p-13 / 128.0) / std::log(factor)));
}

TEST(Envelope, TakesTheStatedNumberOfSteps) {
  // Attack from 0 to the top: 1, 8, 64 and 3839 steps (11.1 s at 44100 Hz).
  const std::array<std::pair<float, int>, 4> attacks = {{{0, 1}, {32, 8}, {64, 64}, {127, 3839}}};
  for (const auto& [attack, expected] : attacks) {
    Envelope envelope = started({attack, 0, 0, 64, 64, 128});
    int steps = 0;
    while (envelope.stage == kAttack && steps < 100000) {
      tick(envelope, 1);
      ++steps;
    }
    EXPECT_EQ(steps, expected) << "attack " << attack;
    EXPECT_EQ(envelope.level, 128.0f);
  }
  // Decay (sustain 0) and release from the top to off: about 86, 620 and 26743 steps. The
  // count follows from the factor as the unit holds it, in single precision (over 26742
  // steps its last bit counts).
  for (float p : {32.0f, 64.0f, 127.0f}) {
    const int expected = fallSteps(static_cast<float>(fallFactor(p)));
    for (bool release : {false, true}) {
      SCOPED_TRACE(release ? "release" : "decay");
      Envelope envelope = started({0, p, 0, 64, p, 128}, 128.0f);
      envelope.stage = release ? kRelease : kDecay;
      int steps = 0;
      while (envelope.stage != kOff && steps < 100000) {
        tick(envelope, release ? 0 : 1);
        ++steps;
      }
      EXPECT_EQ(steps, expected) << p;
      EXPECT_EQ(envelope.level, 0.0f);
    }
  }
  EXPECT_EQ(fallSteps(static_cast<float>(fallFactor(32.0))), 87);
  EXPECT_EQ(fallSteps(static_cast<float>(fallFactor(64.0))), 621);     // 1.8 s
  EXPECT_EQ(fallSteps(static_cast<float>(fallFactor(127.0))), 26742);  // 78 s
}

TEST(Envelope, AFallingSustainEndsTheNoteWithTheKeyHeld) {
  // Slope 0 multiplies by 2^−0.124 per step: from 100 down to 2^−13 takes
  // ⌈log(2^−13/100) / log(2^−0.124)⌉ steps.
  Envelope envelope = started({0, 0, 100, 0, 64, 128});
  tick(envelope, 1);
  tick(envelope, 1);
  ASSERT_EQ(envelope.stage, kSustain);
  const int expected =
      static_cast<int>(std::ceil(std::log2(0x1p-13 / 100.0) / std::log2(sustainFactor(0.0))));
  int steps = 0;
  while (envelope.stage == kSustain && steps < 100000) {
    tick(envelope, 1);
    ++steps;
  }
  EXPECT_EQ(envelope.stage, kOff);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(envelope.level, 0.0f);
}

}  // namespace
}  // namespace qlt
