// Tests of speech/speech_synth's frames and signal: the frame table, the coefficient sets
// against the resonator's closed form, and the signal path against a reference model.
#include "synth/speech/speech_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "tests/synth/speech/speech_fixture.h"

namespace qlt {
namespace {

using test::expectedSet;
using test::expectSet;
using test::expectShape;
using test::kFrames;
using test::makeSpeech;
constexpr double kRate = test::kSpeechRate;

// ---- The tables and the coefficients ----

TEST(SpeechTables, InitExpandsEveryValueOfTheFrameTable) {
  const auto speech = makeSpeech();
  for (int f = 0; f < 69; ++f) {
    for (int p = 0; p < 19; ++p) {
      EXPECT_EQ(speech->frameTable[f][p], static_cast<float>(kFrames[f][p]))
          << "frame " << f << ", parameter " << p;
    }
  }
}

TEST(SpeechTables, PhonemesListTheirFramesInTableOrder) {
  // Spot checks of the phoneme table as data: the first and last names, the four-frame
  // entry, and the entry for any other character.
  EXPECT_STREQ(kSpeechPhonemeTable[0].name, "sil");
  EXPECT_STREQ(kSpeechPhonemeTable[50].name, "j");
  EXPECT_EQ((std::array<int8_t, 4>{29, 30, 51, 30}), std::to_array(kSpeechPhonemeTable[50].frames));
  EXPECT_EQ((std::array<int8_t, 4>{18, -1, -1, -1}),
            std::to_array(kSpeechPhonemeTable[kPausePhoneme].frames));
}

TEST(SpeechCoefficients, ResonatorsFollowTheirClosedForm) {
  auto speech = makeSpeech();
  // Selecting a text sets both sets to the pause frame alone, at formant scale 1.
  control(*speech, 4, 0);
  expectSet(speech->current, expectedSet(18, 18, 0.0), "pause, current");
  expectSet(speech->target, expectedSet(18, 18, 0.0), "pause, target");
  expectShape(speech->outCoefficients, {12000.0, 4000.0, 2.0}, "output resonator");
  EXPECT_EQ(speech->curFrame, 18);
  EXPECT_EQ(speech->prevFrame, 18);
}

// ---- The signal path ----

// The signal path as a reference model: ramps, two noise draws per sample, the voiced pair and
// the alternating frication chain, bypass, two high-passes and the output resonator with its
// input taken off. Everything runs in double precision but the coefficient ramps: those add a
// single-precision step 128 times, and where they end (a few units of the last place away from
// the target) is part of the sound; ramped in double, the output would differ by about 0.1 %.
struct Reference {
  float c[25];  // the ramps are single precision, as in the unit: they decide where they end
  double y1[7], y2[7];
  double prevSource, hp1, hp2, out1, out2;
  uint32_t seed;
  double noiseState;
  double o[3];

  explicit Reference(const SpeechSynth& s) {
    for (int k = 0; k < 25; ++k) c[k] = s.current[k];
    for (int k = 0; k < 7; ++k) {
      y1[k] = s.resonators[k].y1;
      y2[k] = s.resonators[k].y2;
    }
    prevSource = s.prevSource;
    hp1 = s.hp1;
    hp2 = s.hp2;
    out1 = s.outResonator.y1;
    out2 = s.outResonator.y2;
    seed = s.noiseSeed;
    noiseState = s.noiseState;
    // 12000 Hz, bandwidth 4000 Hz, gain 2.
    const double r = std::exp(-kPi * 4000.0 / kRate);
    o[2] = -r * r;
    o[1] = 2.0 * r * std::cos(2.0 * kPi * 12000.0 / kRate);
    o[0] = 2.0 * (1.0 - o[1] - o[2]);
  }

  double noise() {
    seed = seed * 196314165u + 907633515u;
    const double u = std::ldexp(static_cast<double>(seed >> 9), -22) + 2.0;  // [2, 4)
    noiseState = noiseState * 0.75 + (u - 3.0);
    return noiseState * 0.25;
  }

  double resonate(int k, double x) {
    const double y = c[3 * k] * x + c[3 * k + 1] * y1[k] + c[3 * k + 2] * y2[k];
    y2[k] = y1[k];
    y1[k] = y;
    return y;
  }

  void render(const float* target, const float* in, double* out, int n) {
    float step[25];
    for (int k = 0; k < 25; ++k) step[k] = (target[k] - c[k]) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 25; ++k) c[k] += step[k];
      const double v = c[21] * in[2 * i] + c[22] * noise();
      const double m01 = resonate(0, v) + resonate(1, v);
      const double s = c[23] * noise() + v - prevSource;
      prevSource = v;
      const double m =
          resonate(6, s) - resonate(5, s) + resonate(4, s) - resonate(3, s) + resonate(2, s) - m01;
      const double d = c[24] * s - m - hp1;
      hp1 += 0.012 * d;
      const double f = d - hp2;
      hp2 += 0.012 * f;
      const double y = o[0] * f + o[1] * out1 + o[2] * out2;
      out2 = out1;
      out1 = y;
      out[i] = y - f;
    }
  }
};

TEST(SpeechRender, FollowsTheReferenceModelThroughVowelAndHiss) {
  // "ah" is voiced; "sh" has no voice but aspiration and frication noise.
  auto speech = makeSpeech({"ahsh"});
  Reference reference(*speech);
  constexpr int kBlock = 128;
  std::vector<float> buffer(2 * kBlock);
  std::vector<double> expected(kBlock);
  double loudest = 0.0, worst = 0.0;
  for (int block = 0; block < 60; ++block) {
    tick(*speech);
    for (int i = 0; i < kBlock; ++i) {
      const int n = block * kBlock + i;
      buffer[2 * i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 220.0 * n / kRate));
      buffer[2 * i + 1] = 0.7f;  // the right side is not listened to
    }
    reference.render(speech->target, buffer.data(), expected.data(), kBlock);
    float start[SpeechSynth::kCoefficients];
    std::memcpy(start, speech->current, sizeof start);
    render(*speech, buffer.data(), kBlock);
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_EQ(buffer[2 * i], buffer[2 * i + 1]) << "block " << block << ", frame " << i;
      loudest = std::max(loudest, std::fabs(expected[i]));
      worst = std::max(worst, std::fabs(buffer[2 * i] - expected[i]));
    }
    // The ramps end on the target, but for the rounding of 128 additions.
    for (int k = 0; k < 25; ++k) {
      const double scale = std::max(std::fabs(start[k]), std::fabs(speech->target[k]));
      EXPECT_NEAR(speech->current[k], speech->target[k], 1e-5 * scale)
          << "block " << block << ", coefficient " << k;
    }
  }
  EXPECT_EQ(speech->noiseSeed, reference.seed);
  EXPECT_GT(loudest, 0.01);
  EXPECT_LT(worst, 1e-4 * loudest);
}

// An excitation that is not finite would stay in the resonators for good: the block comes
// out silent, the filters start again from rest, and the next finite block speaks again.
TEST(SpeechRender, AnExcitationThatIsNotFiniteSilencesOnlyItsBlock) {
  FpModeGuard fpMode;
  auto speech = makeSpeech({"ahahahah"});
  constexpr int kBlock = 128;
  std::vector<float> buffer(2 * kBlock);
  const auto block = [&](float excitation) {
    tick(*speech);
    for (int i = 0; i < kBlock; ++i) buffer[2 * i] = buffer[2 * i + 1] = excitation * (i % 2);
    render(*speech, buffer.data(), kBlock);
  };
  for (int b = 0; b < 8; ++b) block(0.3f);
  block(INFINITY);
  for (float s : buffer) ASSERT_EQ(s, 0.0f);
  for (const SpeechResonator& r : speech->resonators) {
    EXPECT_EQ(r.y1, 0.0f);
    EXPECT_EQ(r.y2, 0.0f);
  }
  block(0.3f);
  float loudest = 0.0f;
  for (float s : buffer) {
    ASSERT_TRUE(std::isfinite(s));
    loudest = std::fmax(loudest, std::fabs(s));
  }
  EXPECT_GT(loudest, 0.001f);
}

}  // namespace
}  // namespace qlt
