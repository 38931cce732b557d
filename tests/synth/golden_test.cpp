// One module that uses every unit of the synthesizer, rendered end to end through the player
// with fixed seeds and compared with a stored reference, so that no later change alters the
// sound unnoticed.
//
// The reference (tests/data/golden_mix.txt) holds, for the 2 s render, every 256th frame and
// the RMS of each 256-frame window, both sides, after a few comment lines starting with '#'
// that say so. To write it anew after a change that is meant to change the sound:
// QLT_UPDATE_GOLDEN=1 build/tests/qlt_tests --gtest_filter='Golden*'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/module_player.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

using test::TestPatch;
namespace global = test::global;
namespace param = test::param;

constexpr int kWindow = 256;
constexpr double kTolerance = 2e-6;  // of full scale; the arithmetic is deterministic

// The comment lines at the top of the reference file, written with it; the reader skips every
// line that starts with '#'.
constexpr const char* kReferenceHeader =
    "# Reference of the golden test (tests/synth/golden_test.cpp): its module rendered for 2 s\n"
    "# at 44100 Hz with fixed seeds, one value a line: every 256th frame (left, right), then\n"
    "# the RMS of each 256-frame window (left, right), as fractions of full scale.\n"
    "# Regenerate it only after a change meant to alter the sound, from the repository's top:\n"
    "#   QLT_UPDATE_GOLDEN=1 build/tests/qlt_tests --gtest_filter='Golden*'\n";

TestPatch basePatch() {
  TestPatch p;
  p.polyphony = 8;
  p.set(param::kPan, 64).set(param::kTranspose, 64).set(param::kFilterBalance, 64);
  for (int osc = 0; osc < 3; ++osc) {
    p.set(param::osc(osc, OscillatorParams::kSemitones), 64);
    p.set(param::osc(osc, OscillatorParams::kFineTune), 64);
  }
  p.set(param::kEnv1Attack, 4)
      .set(param::kEnv1Decay, 60)
      .set(param::kEnv1Sustain, 90)
      .set(param::kEnv1SustainSlope, 62)
      .set(param::kEnv1Release, 50)
      .set(param::kEnv1Depth, 110);  // env 1
  p.set(param::kEnv2Attack, 10)
      .set(param::kEnv2Decay, 50)
      .set(param::kEnv2Sustain, 40)
      .set(param::kEnv2SustainSlope, 64)
      .set(param::kEnv2Release, 50)
      .set(param::kEnv2Depth, 100);  // env 2
  // The strip: volume, no chorus, no compressor unless set below.
  p.set(param::kVolume, 100).set(param::kChorusMix, 64).set(param::kChorusFeedback, 64);
  return p;
}

// Channel 0: triangle/saw, pulse and sine; low-pass and high-pass in parallel; overdrive. Strip:
// clip, chorus, peak compressor, bass boost, sends to aux A, reverb and delay.
TestPatch channel0() {
  TestPatch p = basePatch();
  p.set(param::kOsc1Wave, 1)
      .set(param::kOsc1Timbre, 40)
      .set(param::kOsc1Level, 50)
      .set(param::kOsc2Wave, 2)
      .set(param::kOsc2Semitones, 76)
      .set(param::kOsc2Timbre, 70)
      .set(param::kOsc2Level, 40);
  p.set(param::kOsc3Wave, 3).set(param::kOsc3Semitones, 52).set(param::kOsc3Level, 30);
  p.set(param::kFilter1Mode, 1)
      .set(param::kFilter1Cutoff, 90)
      .set(param::kFilter1Resonance, 40)
      .set(param::kFilter2Mode, 3)
      .set(param::kFilter2Cutoff, 70)
      .set(param::kFilter2Resonance, 60)
      .set(param::kFilterRouting, 2)
      .set(param::kFilterBalance, 80);
  p.set(param::kVoiceDistMode, 1)
      .set(param::kVoiceDistDrive, 44)
      .set(param::kVoiceDistParamA, 70)
      .set(param::kVoiceDistParamB, 70);
  p.set(param::kAuxASend, 60)
      .set(param::kReverbSend, 60)
      .set(param::kDelaySend, 40)
      .set(param::kBassBoost, 64);
  p.set(param::kChannelDistMode, 2)
      .set(param::kChannelDistDrive, 40)
      .set(param::kChannelDistParamA, 110)
      .set(param::kChannelDistParamB, 80);
  p.set(param::kChorusMix, 96)
      .set(param::kChorusFeedback, 80)
      .set(param::kChorusTimeLeft, 30)
      .set(param::kChorusTimeRight, 40)
      .set(param::kChorusModRate, 70)
      .set(param::kChorusModDepth, 40)
      .set(param::kChorusModPhase, 96);
  p.set(param::kChannelCompMode, 1)
      .set(param::kChannelCompAutoGain, 1)
      .set(param::kChannelCompLookahead, 3)
      .set(param::kChannelCompThreshold, 40)
      .set(param::kChannelCompRatio, 80)
      .set(param::kChannelCompAttack, 30)
      .set(param::kChannelCompRelease, 60)
      .set(param::kChannelCompOutGain, 64);
  p.set(param::kAuxBSend, 60);  // aux B send too
  // Env 2 opens filter 1, LFO 1 moves the colour.
  p.modulate(ModSource::Env2, 120, param::kFilter1Cutoff)
      .modulate(ModSource::Lfo1, 100, param::kOsc1Timbre);
  p.set(param::kLfo1Shape, 3)
      .set(param::kLfo1Rate, 70)
      .set(param::kLfo1Polarity, 2)
      .set(param::kLfo1Depth, 20);
  return p;
}

// Channel 1: noise and phase modulation, one ladder low-pass, bit crusher. Strip: decimator
// after the chorus, RMS compressor per side, sample-and-hold LFO on the pitch.
TestPatch channel1() {
  TestPatch p = basePatch();
  p.set(param::kOsc1Wave, 4)
      .set(param::kOsc1Timbre, 90)
      .set(param::kOsc1Level, 40)
      .set(param::kOsc2Wave, 5)
      .set(param::kOsc2Semitones, 64)
      .set(param::kOsc2Level, 90);
  p.set(param::kFilter1Mode, 6)
      .set(param::kFilter1Cutoff, 85)
      .set(param::kFilter1Resonance, 70)
      .set(param::kFilterRouting, 0);
  p.set(param::kVoiceDistMode, 3)
      .set(param::kVoiceDistDrive, 40)
      .set(param::kVoiceDistParamA, 8)
      .set(param::kVoiceDistParamB, 3);
  p.set(param::kReverbSend, 80).set(param::kDelaySend, 80).set(param::kEffectOrder, 1);
  p.set(param::kChannelDistMode, 4)
      .set(param::kChannelDistDrive, 32)
      .set(param::kChannelDistParamA, 100);
  p.set(param::kChorusMix, 30)
      .set(param::kChorusFeedback, 40)
      .set(param::kChorusTimeLeft, 20)
      .set(param::kChorusTimeRight, 24)
      .set(param::kChorusModRate, 50)
      .set(param::kChorusModDepth, 20)
      .set(param::kChorusModPhase, 64);
  p.set(param::kChannelCompMode, 2)
      .set(param::kChannelCompPerSide, 1)
      .set(param::kChannelCompLookahead, 8)
      .set(param::kChannelCompThreshold, 45)
      .set(param::kChannelCompRatio, 100)
      .set(param::kChannelCompAttack, 50)
      .set(param::kChannelCompRelease, 70)
      .set(param::kChannelCompOutGain, 70);
  p.set(param::kLfo2Shape, 4)
      .set(param::kLfo2Restart, 1)
      .set(param::kLfo2Rate, 90)
      .set(param::kLfo2Phase, 0)
      .set(param::kLfo2Polarity, 2)
      .set(param::kLfo2Depth, 6);
  p.modulate(ModSource::Lfo2, 127, param::kOsc2Semitones);
  return p;
}

// Channel 2: aux bus A as oscillator 1 (what channels 0 and 1 sent), ring modulated by a
// sine, then by aux bus B; band-pass then notch in series; decimator. Strip: the
// state-variable low-pass as distortion.
TestPatch channel2() {
  TestPatch p = basePatch();
  p.set(param::kOsc1Wave, 6)
      .set(param::kOsc1Level, 127)
      .set(param::kOsc2Wave, 3)
      .set(param::kOsc2RingMod, 1)
      .set(param::kOsc2Level, 127)
      .set(param::kOsc3Wave, 7)
      .set(param::kOsc3RingMod, 1)
      .set(param::kOsc3Level, 127);
  p.set(param::kFilter1Mode, 2)
      .set(param::kFilter1Cutoff, 80)
      .set(param::kFilter1Resonance, 60)
      .set(param::kFilter2Mode, 4)
      .set(param::kFilter2Cutoff, 90)
      .set(param::kFilter2Resonance, 50)
      .set(param::kFilterRouting, 1);
  p.set(param::kVoiceDistMode, 4).set(param::kVoiceDistDrive, 64).set(param::kVoiceDistParamA, 100);
  p.set(param::kAuxAReturn, 60).set(param::kAuxBReturn, 40).set(param::kReverbSend, 30);
  p.set(param::kChannelDistMode, 5)
      .set(param::kChannelDistDrive, 64)
      .set(param::kChannelDistParamA, 90)
      .set(param::kChannelDistParamB, 40);
  return p;
}

// Channel 3: its voice distortion mode follows the note (note − 48), so that the notes 49 … 59
// run all eleven distortion modes; peak and ladder high-pass in parallel. Strip: ladder
// distortion before the chorus.
TestPatch channel3() {
  TestPatch p = basePatch();
  p.polyphony = 12;
  p.set(param::kOsc1Wave, 1)
      .set(param::kOsc1Timbre, 64)
      .set(param::kOsc1Level, 40)
      .set(param::kOsc2Wave, 2)
      .set(param::kOsc2Timbre, 30)
      .set(param::kOsc2Level, 30);
  p.set(param::kFilter1Mode, 5)
      .set(param::kFilter1Cutoff, 80)
      .set(param::kFilter1Resonance, 40)
      .set(param::kFilter2Mode, 7)
      .set(param::kFilter2Cutoff, 50)
      .set(param::kFilter2Resonance, 40)
      .set(param::kFilterRouting, 2)
      .set(param::kFilterBalance, 40);
  p.set(param::kVoiceDistDrive, 50)
      .set(param::kVoiceDistParamA, 90)
      .set(param::kVoiceDistParamB, 50);
  p.modulate(ModSource::Note, 96, param::kVoiceDistMode);
  p.set(param::kReverbSend, 40).set(param::kDelaySend, 20).set(param::kEffectOrder, 0);
  p.set(param::kChannelDistMode, 10)
      .set(param::kChannelDistDrive, 70)
      .set(param::kChannelDistParamA, 40);
  p.set(param::kChorusMix, 20)
      .set(param::kChorusFeedback, 90)
      .set(param::kChorusTimeLeft, 60)
      .set(param::kChorusTimeRight, 64)
      .set(param::kChorusModRate, 40)
      .set(param::kChorusModDepth, 60)
      .set(param::kChorusModPhase, 32);
  return p;
}

// Channel 4: overdrive and bit crusher on the strip, from an FM voice.
TestPatch channel4() {
  TestPatch p = basePatch();
  p.set(param::kOsc1Wave, 3)
      .set(param::kOsc1Level, 60)
      .set(param::kOsc2Wave, 5)
      .set(param::kOsc2Level, 90)
      .set(param::kFilter1Mode, 0);
  p.set(param::kChannelDistMode, 1)
      .set(param::kChannelDistDrive, 60)
      .set(param::kChannelDistParamA, 100)
      .set(param::kChannelDistParamB, 40);
  p.set(param::kReverbSend, 50);
  return p;
}

TestPatch channel5() {
  TestPatch p = basePatch();
  p.set(param::kOsc1Wave, 2)
      .set(param::kOsc1Timbre, 30)
      .set(param::kOsc1Level, 70)
      .set(param::kFilter1Mode, 1)
      .set(param::kFilter1Cutoff, 100);
  p.set(param::kChannelDistMode, 3)
      .set(param::kChannelDistDrive, 40)
      .set(param::kChannelDistParamA, 20)
      .set(param::kChannelDistParamB, 10)
      .set(param::kBassBoost, 120);
  return p;
}

std::vector<uint8_t> goldenModule() {
  test::ModuleBuilder b;
  b.patchBank = test::buildPatchBank(
      {channel0(), channel1(), channel2(), channel3(), channel4(), channel5()});
  // Reverb, delay, cuts and the master compressor all at work.
  b.globals[global::kReverbDecay] = 100;
  b.globals[global::kReverbDamping] = 90;
  b.globals[global::kReverbBassCut] = 20;
  b.globals[global::kReverbLevel] = 100;
  b.globals[global::kDelayMix] = 80;
  b.globals[global::kDelayFeedback] = 80;
  b.globals[global::kDelayTimeLeft] = 20;
  b.globals[global::kDelayTimeRight] = 30;
  b.globals[global::kDelayModRate] = 40;
  b.globals[global::kDelayModDepth] = 20;
  b.globals[global::kDelayModPhase] = 90;
  b.globals[global::kLowCut] = 5;
  b.globals[global::kHighCut] = 120;
  b.globals[global::kCompMode] = 1;
  b.globals[global::kCompAutoGain] = 1;
  b.globals[global::kCompLookahead] = 4;
  b.globals[global::kCompThreshold] = 50;
  b.globals[global::kCompRatio] = 64;
  b.globals[global::kCompAttack] = 40;
  b.globals[global::kCompRelease] = 60;
  b.globals[global::kCompOutGain] = 64;
  for (uint8_t ch = 0; ch < 6; ++ch) b.program(ch, 0, ch);
  // 96 ticks a quarter at 120 beats a minute: 192 ticks a second. 1.5 s of notes.
  b.note(0, 0, 57, 110).note(0, 0, 64, 90).note(0, 192, 57, 0).note(0, 200, 60, 100);
  b.note(0, 280, 64, 0).note(0, 288, 60, 0);
  b.note(1, 20, 50, 100).note(1, 150, 50, 0).note(1, 160, 53, 80).note(1, 250, 53, 0);
  b.note(2, 10, 60, 100).note(2, 270, 60, 0);
  for (int k = 0; k < 11; ++k) {
    b.note(3, 24 * k, static_cast<uint8_t>(49 + k), 100)
        .note(3, 24 * k + 20, static_cast<uint8_t>(49 + k), 0);
  }
  b.note(4, 40, 67, 100).note(4, 200, 67, 0);
  b.note(5, 60, 45, 120).note(5, 260, 45, 0);
  b.controller(0, 1, 100, 64);
  b.lastTick = 288;
  return b.build();
}

// Renders 2 s from the start with fixed seeds, as the sound card would get the floats.
std::vector<float> renderGolden() {
  auto player = std::make_unique<ModulePlayer>();
  EXPECT_TRUE(open(*player, goldenModule())) << player->lastError;
  Synth::fixSeeds(player->synth, 20261212);
  play(*player, 0);
  std::vector<float> out(2 * 88200);
  for (size_t done = 0; done < 88200; done += 926) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(926, 88200 - done));
    render(*player, out.data() + 2 * done, n, false);
  }
  return out;
}

// Every 256th frame, then each window's RMS, left and right.
std::vector<double> summary(const std::vector<float>& out) {
  std::vector<double> values;
  const size_t frames = out.size() / 2;
  for (size_t f = 0; f < frames; f += kWindow) {
    values.push_back(out[2 * f]);
    values.push_back(out[2 * f + 1]);
  }
  for (size_t f = 0; f + kWindow <= frames; f += kWindow) {
    double left = 0.0, right = 0.0;
    for (size_t i = f; i < f + kWindow; ++i) {
      left += double{out[2 * i]} * out[2 * i];
      right += double{out[2 * i + 1]} * out[2 * i + 1];
    }
    values.push_back(std::sqrt(left / kWindow));
    values.push_back(std::sqrt(right / kWindow));
  }
  return values;
}

TEST(Golden, TheWholeSynthesizerSoundsAsItsReference) {
  const std::vector<float> out = renderGolden();
  for (float s : out) ASSERT_TRUE(std::isfinite(s));
  const std::vector<double> values = summary(out);
  const std::string path = std::string(QLT_TEST_DATA_DIR) + "/golden_mix.txt";
  if (std::getenv("QLT_UPDATE_GOLDEN")) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(kReferenceHeader, file);
    for (double v : values) std::fprintf(file, "%.9g\n", v);
    std::fclose(file);
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::vector<double> reference;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    reference.push_back(std::stod(line));
  }
  ASSERT_EQ(reference.size(), values.size());
  double loudest = 0.0;
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_NEAR(values[i], reference[i], kTolerance) << "value " << i;
    loudest = std::fmax(loudest, std::fabs(reference[i]));
  }
  EXPECT_GT(loudest, 0.05) << "the reference is not silent";
}

}  // namespace
}  // namespace qlt
