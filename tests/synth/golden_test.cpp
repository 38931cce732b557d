// One module that uses every unit of the synthesizer, rendered end to end through the player
// with fixed seeds and compared with a stored reference, so that no later change alters the
// sound unnoticed.
//
// The reference (tests/data/golden_mix.txt) holds, for the 2 s render, every 256th frame and
// the RMS of each 256-frame window, both sides, after a few comment lines starting with '#'
// that say so. To write it anew after a change that is meant to change the sound:
// QLT_UPDATE_GOLDEN=1 build/tests/qlt_tests --gtest_filter='Golden*'.
#include <gtest/gtest.h>

#include <cmath>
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
  p.set(0, 64).set(1, 64).set(27, 64);
  for (int osc = 0; osc < 3; ++osc) p.set(4 + 6 * osc, 64).set(5 + 6 * osc, 64);
  p.set(32, 4).set(33, 60).set(34, 90).set(35, 62).set(36, 50).set(37, 110);   // env 1
  p.set(38, 10).set(39, 50).set(40, 40).set(41, 64).set(42, 50).set(43, 100);  // env 2
  // The strip: volume, no chorus, no compressor unless set below.
  p.set(59, 100).set(72, 64).set(73, 64);
  return p;
}

// Channel 0: triangle/saw, pulse and sine; low-pass and high-pass in parallel; overdrive. Strip:
// clip, chorus, peak compressor, bass boost, sends to aux A, reverb and delay.
TestPatch channel0() {
  TestPatch p = basePatch();
  p.set(2, 1).set(6, 40).set(7, 50).set(8, 2).set(10, 76).set(12, 70).set(13, 40);
  p.set(14, 3).set(16, 52).set(19, 30);
  p.set(20, 1).set(21, 90).set(22, 40).set(23, 3).set(24, 70).set(25, 60).set(26, 2).set(27, 80);
  p.set(28, 1).set(29, 44).set(30, 70).set(31, 70);
  p.set(62, 60).set(64, 60).set(65, 40).set(67, 64);
  p.set(68, 2).set(69, 40).set(70, 110).set(71, 80);
  p.set(72, 96).set(73, 80).set(74, 30).set(75, 40).set(76, 70).set(77, 40).set(78, 96);
  p.set(79, 1).set(81, 1).set(82, 3).set(83, 40).set(84, 80).set(85, 30).set(86, 60).set(87, 64);
  p.set(63, 60);                                // aux B send too
  p.modulate(9, 120, 21).modulate(10, 100, 6);  // env 2 opens filter 1, LFO 1 moves the colour
  p.set(44, 3).set(47, 70).set(49, 2).set(50, 20);
  return p;
}

// Channel 1: noise and phase modulation, one ladder low-pass, bit crusher. Strip: decimator
// after the chorus, RMS compressor per side, sample-and-hold LFO on the pitch.
TestPatch channel1() {
  TestPatch p = basePatch();
  p.set(2, 4).set(6, 90).set(7, 40).set(8, 5).set(10, 64).set(13, 90);
  p.set(20, 6).set(21, 85).set(22, 70).set(26, 0);
  p.set(28, 3).set(29, 40).set(30, 8).set(31, 3);
  p.set(64, 80).set(65, 80).set(66, 1);
  p.set(68, 4).set(69, 32).set(70, 100);
  p.set(72, 30).set(73, 40).set(74, 20).set(75, 24).set(76, 50).set(77, 20).set(78, 64);
  p.set(79, 2).set(80, 1).set(82, 8).set(83, 45).set(84, 100).set(85, 50).set(86, 70).set(87, 70);
  p.set(51, 4).set(52, 1).set(54, 90).set(55, 0).set(56, 2).set(57, 6);
  p.modulate(11, 127, 10);
  return p;
}

// Channel 2: aux bus A as oscillator 1 (what channels 0 and 1 sent), ring modulated by a
// sine, then by aux bus B; band-pass then notch in series; decimator. Strip: the
// state-variable low-pass as distortion.
TestPatch channel2() {
  TestPatch p = basePatch();
  p.set(2, 6).set(7, 127).set(8, 3).set(9, 1).set(13, 127).set(14, 7).set(15, 1).set(19, 127);
  p.set(20, 2).set(21, 80).set(22, 60).set(23, 4).set(24, 90).set(25, 50).set(26, 1);
  p.set(28, 4).set(29, 64).set(30, 100);
  p.set(60, 60).set(61, 40).set(64, 30);
  p.set(68, 5).set(69, 64).set(70, 90).set(71, 40);
  return p;
}

// Channel 3: its voice distortion mode follows the note (note − 48), so that the notes 49 … 59
// run all eleven distortion modes; peak and ladder high-pass in parallel. Strip: ladder
// distortion before the chorus.
TestPatch channel3() {
  TestPatch p = basePatch();
  p.polyphony = 12;
  p.set(2, 1).set(6, 64).set(7, 40).set(8, 2).set(12, 30).set(13, 30);
  p.set(20, 5).set(21, 80).set(22, 40).set(23, 7).set(24, 50).set(25, 40).set(26, 2).set(27, 40);
  p.set(29, 50).set(30, 90).set(31, 50);
  p.modulate(12, 96, 28);
  p.set(64, 40).set(65, 20).set(66, 0);
  p.set(68, 10).set(69, 70).set(70, 40);
  p.set(72, 20).set(73, 90).set(74, 60).set(75, 64).set(76, 40).set(77, 60).set(78, 32);
  return p;
}

// Channel 4: overdrive and bit crusher on the strip, from an FM voice.
TestPatch channel4() {
  TestPatch p = basePatch();
  p.set(2, 3).set(7, 60).set(8, 5).set(13, 90).set(20, 0);
  p.set(68, 1).set(69, 60).set(70, 100).set(71, 40);
  p.set(64, 50);
  return p;
}

TestPatch channel5() {
  TestPatch p = basePatch();
  p.set(2, 2).set(6, 30).set(7, 70).set(20, 1).set(21, 100);
  p.set(68, 3).set(69, 40).set(70, 20).set(71, 10).set(67, 120);
  return p;
}

std::vector<uint8_t> goldenModule() {
  test::ModuleBuilder b;
  b.patchBank = test::buildPatchBank(
      {channel0(), channel1(), channel2(), channel3(), channel4(), channel5()});
  // Reverb, delay, cuts and the master compressor all at work.
  b.globals = {100, 90,  20, 100, 80, 80, 20, 30, 40, 20, 90,
               5,   120, 1,  0,   1,  4,  50, 64, 40, 60, 64};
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
