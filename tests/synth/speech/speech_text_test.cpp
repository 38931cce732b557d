// Tests of the speech synthesizer reading its texts: duration factors, phoneme names, marks
// that wait for notes, glides between frames, and any bytes at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/speech/speech_synth.h"
#include "tests/synth/speech/speech_fixture.h"

namespace qlt {
namespace {

using test::bytes;
using test::expectedSet;
using test::expectSet;
using test::FrameRun;
using test::makeSpeech;
using test::playFrames;

// ---- Reading the text ----

struct TextCase {
  const char* text;
  std::vector<FrameRun> frames;  // the first frames played from the start, at speed 3
};

void expectFrames(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    auto speech = makeSpeech({c.text});
    EXPECT_EQ(playFrames(*speech, c.frames.size()), c.frames) << '"' << c.text << '"';
    EXPECT_FALSE(speech->waitNoteOn) << '"' << c.text << '"';
    EXPECT_FALSE(speech->waitNoteOff) << '"' << c.text << '"';
  }
}

// A frame of N steps lasts 3N blocks; when the text starts again, its first step lasts one
// block, so the first frame then lasts 3N − 2.
TEST(SpeechText, DurationFactorsMultiplyTheSteps) {
  expectFrames({
      {"ah", {{60, 18}, {60, 16}, {60, 16}}},  // 6 steps
      {"2ah", {{60, 36}, {60, 34}}},           // 12 steps
      {"0ah", {{60, 18}, {60, 16}}},           // a factor of 0 is 1
      {"12ah", {{60, 216}, {60, 214}}},        // 72 steps
      {"ah2ah", {{60, 18}, {60, 36}, {60, 16}}},
  });
}

TEST(SpeechText, NamesMatchInTableOrderWhateverTheirCase) {
  expectFrames({
      {"sh", {{55, 36}, {55, 34}}},
      {"SH", {{55, 36}, {55, 34}}},
      {"sH", {{55, 36}, {55, 34}}},
      {"shh", {{55, 36}, {24, 15}, {55, 34}, {24, 15}}},  // "sh", then "h"
      {"ng", {{38, 24}, {38, 22}}},
      {"n", {{37, 24}, {37, 22}}},
      {"th", {{57, 45}, {57, 43}}},
      {"t", {{56, 18}, {58, 3}, {59, 6}, {56, 16}}},
      {"sil", {{50, 18}, {50, 16}}},
      {"s", {{54, 36}, {54, 34}}},
      {"si", {{54, 36}, {18, 15}, {54, 34}}},  // "i" starts no name: a pause
      {" ah", {{18, 15}, {60, 18}, {18, 13}, {60, 18}}},
      {"j", {{29, 12}, {30, 9}, {51, 3}, {30, 9}, {29, 10}}},  // frame 51 lasts 0: one step
      {"p", {{47, 24}, {48, 3}, {49, 6}, {47, 22}}},
  });
}

TEST(SpeechText, ANumberBeforeAMarkOrTheEndIsAPause) {
  expectFrames({
      {"3!", {{18, 45}, {18, 43}}},  // the pause lasts the number's 15 steps, no wait
      {"2_", {{18, 30}, {18, 28}}},
      {"2", {{18, 30}, {18, 28}}},  // then the text starts again
      {"", {{18, 13}, {18, 13}}},   // the empty text starts again at once, every time
  });
  // The reading position never passes the terminating zero.
  auto speech = makeSpeech({"2"});
  const uint8_t* start = speech->textStart;
  for (int block = 0; block < 200; ++block) {
    tick(*speech);
    ASSERT_GE(speech->textPos, start);
    ASSERT_LE(speech->textPos, start + 1);
  }
}

TEST(SpeechText, MarksWaitForTheirNote) {
  struct Case {
    const char* text;
    bool SpeechSynth::*flag;
    void (*release)(SpeechSynth&);
    void (*other)(SpeechSynth&);
  };
  const Case cases[] = {
      {"ah!", &SpeechSynth::waitNoteOn, noteOn, noteOff},
      {"ah_", &SpeechSynth::waitNoteOff, noteOff, noteOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto speech = makeSpeech({c.text});
    EXPECT_EQ(playFrames(*speech, 1), (std::vector<FrameRun>{{60, 18}}));
    EXPECT_FALSE((*speech).*c.flag);
    float held[SpeechSynth::kCoefficients];
    std::memcpy(held, speech->target, sizeof held);
    expectSet(held, expectedSet(60, 60, 0.0), "the vowel");
    // The mark is read in the next block; from then on nothing moves, and the vowel holds.
    for (int block = 0; block < 40; ++block) tick(*speech);
    EXPECT_TRUE((*speech).*c.flag);
    EXPECT_EQ(speech->textPos, speech->textStart + 3);
    c.other(*speech);
    for (int block = 0; block < 40; ++block) tick(*speech);
    EXPECT_TRUE((*speech).*c.flag);
    EXPECT_EQ(speech->curFrame, 60);
    EXPECT_EQ(std::memcmp(held, speech->target, sizeof held), 0);
    // The right note resumes after the mark: the text starts again.
    c.release(*speech);
    EXPECT_EQ(playFrames(*speech, 1), (std::vector<FrameRun>{{60, 16}}));
    tick(*speech);
    EXPECT_TRUE((*speech).*c.flag);
  }
}

TEST(SpeechText, AMarkAtTheStartWaitsAfterTheRestartPause) {
  auto speech = makeSpeech({"!ah"});
  float initial[SpeechSynth::kCoefficients];
  std::memcpy(initial, speech->target, sizeof initial);
  tick(*speech);
  EXPECT_TRUE(speech->waitNoteOn);
  EXPECT_EQ(speech->curFrame, 18);
  EXPECT_EQ(std::memcmp(initial, speech->target, sizeof initial), 0);  // still the pause
  noteOn(*speech);
  // When the text starts again, the mark first gets a pause of one step's factor.
  EXPECT_EQ(playFrames(*speech, 2), (std::vector<FrameRun>{{60, 18}, {18, 13}}));
  tick(*speech);
  EXPECT_TRUE(speech->waitNoteOn);
}

// "p" after a vowel: the vowel's transition shape (2) and the plosive's (23) differ by more
// than 8, so its first frame is reached at once; between its own frames (23, 29, 23) the
// parameters glide with the weight t^(old shape ÷ new shape).
TEST(SpeechText, PlosiveJumpsInThenGlidesBetweenItsFrames) {
  auto speech = makeSpeech({"ahp"});
  playFrames(*speech, 1);
  tick(*speech);
  EXPECT_EQ(speech->curFrame, 47);
  EXPECT_EQ(speech->prevFrame, 60);
  expectSet(speech->target, expectedSet(47, 47, 0.0), "p, first frame, first block");
  for (int block = 1; block < 24; ++block) tick(*speech);

  struct Block {
    int frame, previous;
    double t, exponent;
  };
  const Block blocks[] = {
      {48, 47, 2.0 / 3.0, 23.0 / 29.0}, {48, 47, 1.0 / 3.0, 23.0 / 29.0}, {48, 47, 0.0, 1.0},
      {49, 48, 5.0 / 6.0, 29.0 / 23.0}, {49, 48, 4.0 / 6.0, 29.0 / 23.0},
  };
  int index = 0;
  for (const Block& b : blocks) {
    tick(*speech);
    const std::string what = "block " + std::to_string(index++);
    EXPECT_EQ(speech->curFrame, b.frame) << what;
    EXPECT_EQ(speech->prevFrame, b.previous) << what;
    expectSet(speech->target, expectedSet(b.frame, b.previous, std::pow(b.t, b.exponent)), what);
  }
}

// ---- Any bytes ----

TEST(SpeechText, AnyBytesStayInsideTheTextAndGiveFiniteCoefficients) {
  // Texts of random bytes weighted towards digits, marks and letters, each in a buffer of
  // exactly its size, so that a read past the terminating zero would be caught by the
  // address sanitizer; notes release every wait.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const char kCommon[] = "0123456789!_ shtngpjSHz";
  for (int round = 0; round < 200; ++round) {
    const size_t length = next() % 24;
    auto text = std::make_unique<uint8_t[]>(length + 1);
    for (size_t i = 0; i < length; ++i) {
      const uint32_t r = next();
      text[i] = r % 3 == 0 ? static_cast<uint8_t>(1 + (r >> 2) % 255)
                           : static_cast<uint8_t>(kCommon[(r >> 2) % (sizeof kCommon - 1)]);
    }
    text[length] = 0;
    auto speech = makeSpeech();
    const uint8_t* table[SpeechSynth::kTextCount] = {text.get()};
    setTexts(*speech, table);
    control(*speech, 4, 63 + next() % 5);
    for (int block = 0; block < 400; ++block) {
      if (block % 7 == 0) noteOn(*speech);
      if (block % 11 == 0) noteOff(*speech);
      tick(*speech);
      ASSERT_GE(speech->textPos, text.get()) << round;
      ASSERT_LE(speech->textPos, text.get() + length) << round;
      for (float c : speech->target) ASSERT_TRUE(std::isfinite(c)) << round;
    }
  }
}

}  // namespace
}  // namespace qlt
