// Tests of steering the speech synthesizer: controllers 4 and 5, and channel 16 speaking
// through the synthesizer and the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/module_player.h"
#include "synth/constants.h"
#include "synth/parameter_layout.h"
#include "synth/speech/speech_synth.h"
#include "synth/synth.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"
#include "tests/synth/speech/speech_fixture.h"

namespace qlt {
namespace {

using test::bytes;
using test::expectedSet;
using test::expectSet;
using test::FrameRun;
using test::makeSpeech;
using test::playFrames;

// ---- Controllers ----

TEST(SpeechControl, ControllerFourFromSixtyThreeSetsTheSpeed) {
  struct Case {
    uint32_t value, speed;
    int blocksPerStep;
    std::vector<FrameRun> frames;
  };
  const Case cases[] = {
      {70, 7, 7, {{60, 42}, {60, 36}}},
      {64, 1, 1, {{60, 6}, {60, 6}}},
      {63, 0, 1, {{60, 6}, {60, 6}}},  // speed 0 plays as speed 1
      {127, 64, 64, {{60, 384}, {60, 321}}},
  };
  for (const Case& c : cases) {
    auto speech = makeSpeech({"ah"});
    control(*speech, 4, c.value);
    EXPECT_EQ(speech->speed, c.speed) << c.value;
    EXPECT_EQ(playFrames(*speech, c.frames.size(), c.blocksPerStep), c.frames) << c.value;
    expectSet(speech->target, expectedSet(60, 60, 0.0), "speed " + std::to_string(c.speed));
  }
}

TEST(SpeechControl, ARaisedSpeedInsideAFrameHoldsTheFrameBeingLeft) {
  // "oh" glides from "ah" (both shape 2). After its first block at speed 1, speed 64 would
  // put the position in the frame far above 1; it is held at the frame being left.
  auto speech = makeSpeech({"ahoh"});
  control(*speech, 4, 64);
  playFrames(*speech, 1, 1);
  tick(*speech);
  EXPECT_EQ(speech->curFrame, 39);
  expectSet(speech->target, expectedSet(39, 60, std::pow(5.0 / 6.0, 1.0)), "speed 1");
  control(*speech, 4, 127);
  tick(*speech);
  expectSet(speech->target, expectedSet(39, 60, 1.0), "speed 64");
}

TEST(SpeechControl, ControllerFourBelowSixtyThreeSelectsATextAtOnce) {
  // In the middle of the first of p's three frames (19 of its 24 blocks left).
  auto speech = makeSpeech({"p", nullptr, nullptr, nullptr, nullptr, "sh"});
  for (int block = 0; block < 5; ++block) tick(*speech);
  control(*speech, 4, 5);
  EXPECT_EQ(speech->textStart, speech->texts[5]);
  EXPECT_EQ(speech->textPos, speech->texts[5]);
  expectSet(speech->current, expectedSet(18, 18, 0.0), "selected, current");
  expectSet(speech->target, expectedSet(18, 18, 0.0), "selected, target");
  // The rest of the frame holds the pause; then the new text plays from its start, without
  // the rest of p.
  EXPECT_EQ(playFrames(*speech, 3), (std::vector<FrameRun>{{18, 19}, {55, 36}, {55, 34}}));

  // A missing text reads as the empty one: pauses only.
  control(*speech, 4, 7);
  ASSERT_NE(speech->textStart, nullptr);
  EXPECT_EQ(*speech->textStart, 0);
  EXPECT_EQ(playFrames(*speech, 2), (std::vector<FrameRun>{{18, 13}, {18, 13}}));

  // The other controllers change nothing.
  const uint8_t* start = speech->textStart;
  for (uint32_t controller : {1u, 2u, 3u, 6u, 7u}) {
    control(*speech, controller, 20);
  }
  EXPECT_EQ(speech->speed, 3u);
  EXPECT_EQ(speech->formantScale, 1.0f);
  EXPECT_EQ(speech->textStart, start);
}

TEST(SpeechControl, ControllerFiveScalesEveryResonatorFrequency) {
  for (uint32_t value : {0u, 40u, 64u, 127u}) {
    const double scale = std::exp2((value - 64.0) / 128.0);
    auto speech = makeSpeech({"ah"});
    control(*speech, 5, value);
    EXPECT_NEAR(speech->formantScale, scale, 1e-6) << value;
    tick(*speech);  // from the pause (shape 31) the vowel is reached at once
    expectSet(speech->target, expectedSet(60, 60, 0.0, scale), "value " + std::to_string(value));
  }
  auto speech = makeSpeech();
  control(*speech, 5, 64);
  EXPECT_EQ(speech->formantScale, 1.0f);
}

// ---- In the synthesizer and the player ----

// A plain patch that sounds as long as its note is held.
test::TestPatch speakingPatch() {
  test::TestPatch p;
  p.polyphony = 4;
  p.set(VoiceParams::kPan, 64).set(VoiceParams::kTranspose, 64);
  p.set(VoiceParams::kFilterBalance, 64);
  for (int osc : {VoiceParams::kOsc1, VoiceParams::kOsc2, VoiceParams::kOsc3}) {
    p.set(osc + OscillatorParams::kSemitones, 64).set(osc + OscillatorParams::kFineTune, 64);
  }
  constexpr int kOsc = VoiceParams::kOsc1;
  p.set(kOsc + OscillatorParams::kWave, 1);
  p.set(kOsc + OscillatorParams::kTimbre, 40).set(kOsc + OscillatorParams::kLevel, 50);
  constexpr int kEnv = VoiceParams::kEnv1;
  p.set(kEnv + EnvelopeParams::kAttack, 4).set(kEnv + EnvelopeParams::kDecay, 60);
  p.set(kEnv + EnvelopeParams::kSustain, 90).set(kEnv + EnvelopeParams::kSustainSlope, 62);
  p.set(kEnv + EnvelopeParams::kRelease, 50).set(kEnv + EnvelopeParams::kDepth, 110);
  p.set(channelParameterNumber(ChannelParams::kVolume), 100);
  // The chorus passes the signal: no wet part, no feedback.
  constexpr int kChorus = ChannelParams::kChorus;
  p.set(channelParameterNumber(kChorus + ModulatedDelayParams::kMix), 64);
  p.set(channelParameterNumber(kChorus + ModulatedDelayParams::kFeedback), 64);
  return p;
}

uint32_t noiseSeedAfter(int draws) {
  uint32_t seed = 0;
  for (int i = 0; i < draws; ++i) seed = seed * 196314165u + 907633515u;
  return seed;
}

TEST(SpeechInSynth, TheTextAdvancesWhetherOrNotChannelSixteenSounds) {
  const std::vector<uint8_t> bank = test::buildPatchBank({speakingPatch()});
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  const uint8_t globals[GlobalParams::kCount] = {};
  Synth::setGlobals(*synth, globals);
  const uint8_t* texts[256] = {bytes("ah")};
  Synth::setSpeechTexts(*synth, texts);
  const SpeechSynth& speech = synth->speech;

  // 20 blocks without a voice on channel 16: "ah" lasts 18 blocks, then starts again with a
  // one-block step; the filters never ran.
  std::vector<float> out(2 * 128 * 20);
  Synth::render(*synth, out.data(), 128 * 20, nullptr, 0);
  EXPECT_EQ(speech.curFrame, 60);
  EXPECT_EQ(speech.stepsLeft, 4);
  EXPECT_EQ(speech.tickCount, 2);
  EXPECT_EQ(speech.noiseSeed, 0u);
  EXPECT_EQ(speech.resonators[1].y1, 0.0f);
  float left = 1.0f, right = 1.0f;
  Synth::channelLevels(*synth, kSpeechChannel, left, right);
  EXPECT_EQ(left, 0.0f);

  // With a voice, each block runs the filters: two noise draws per frame.
  const uint8_t note[] = {0x9F, 0x30, 0x64, 0xFD};
  Synth::processMessages(*synth, note, sizeof note);
  Synth::render(*synth, out.data(), 128, nullptr, 0);
  EXPECT_EQ(speech.noiseSeed, noiseSeedAfter(256));
  Synth::channelLevels(*synth, kSpeechChannel, left, right);
  EXPECT_GT(left, 0.0f);
  EXPECT_EQ(left, right);  // the speech fills both sides alike before the strip's effects
}

// Channel 16 holds one note for 1.5 s while its text speaks.
std::vector<uint8_t> phraseModule(bool withText) {
  test::ModuleBuilder b;
  b.patchBank = test::buildPatchBank({speakingPatch()});
  b.globals.assign(GlobalParams::kCount, 0);
  b.globals[GlobalParams::kHighCut] = 127;  // open
  if (withText) b.texts = {"h eh l 2ow  w er l d "};
  b.note(kSpeechChannel, 0, 60, 100).note(kSpeechChannel, 288, 60, 0);
  b.lastTick = 288;
  return b.build();
}

// The mean square of 2 s rendered through the player, from the start; every sample finite.
double renderPhrase(bool withText) {
  auto player = std::make_unique<ModulePlayer>();
  EXPECT_TRUE(open(*player, phraseModule(withText))) << player->lastError;
  Synth::fixSeeds(player->synth, 7);
  play(*player, 0);
  std::vector<float> out(2 * 88200);
  render(*player, out.data(), 88200, false);
  double sum = 0.0;
  for (float s : out) {
    EXPECT_TRUE(std::isfinite(s));
    sum += double{s} * s;
  }
  return sum / static_cast<double>(out.size());
}

TEST(SpeechInPlayer, ChannelSixteenSpeaksItsText) {
  const double spoken = renderPhrase(true);
  // Without a text the speech plays the pause frame: channel 16 is all but silent.
  const double paused = renderPhrase(false);
  EXPECT_GT(std::sqrt(spoken), 1e-3);
  EXPECT_GT(spoken, 100.0 * paused);
}

}  // namespace
}  // namespace qlt
