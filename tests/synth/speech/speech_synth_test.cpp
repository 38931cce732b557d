// Tests of speech/speech_synth: the frame table, reading texts step by step, the coefficient
// sets against the resonator's closed form, the signal path against a reference model, and
// channel 16 speaking through the synthesizer and the player.
#include "synth/speech/speech_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/module_player.h"
#include "synth/fp_mode.h"
#include "synth/synth.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

constexpr double kRate = 44100.0;

// The frame table written out, frame by frame, parameters 0 … 18 (formant frequencies and
// bandwidths, nasal frequency, voice, aspiration, frication and bypass levels, formant levels
// 1 … 4, nasal level, level of the 4000/6000 Hz pair, duration, transition shape).
constexpr int kFrames[69][19] = {
    {490, 60, 1480, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 64, 47, 40, -16, -1, 4, 2},        // 0
    {790, 130, 1780, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 61, 52, 45, -16, -1, 5, 2},       // 1
    {640, 60, 1600, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 59, 49, 43, -16, -1, 6, 2},        // 2
    {640, 60, 2020, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 56, 52, 45, -16, -1, 6, 2},        // 3
    {790, 60, 880, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 63, 43, 36, -16, -1, 15, 2},        // 4
    {490, 60, 820, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 59, 36, 31, -16, -1, 10, 2},        // 5
    {190, 60, 760, 90, 2500, 150, 270, 62, 0, 0, -19, 38, -16, -16, -16, -16, -1, 12, 26},    // 6
    {190, 60, 760, 90, 2500, 150, 270, 62, 0, 0, -19, 38, 63, 57, 52, -16, -1, 1, 29},        // 7
    {190, 60, 760, 90, 2500, 150, 270, 62, 0, 0, -19, -16, -16, -16, -16, -16, -1, 0, 26},    // 8
    {190, 60, 1780, 90, 2680, 150, 270, 0, 60, 60, -19, -16, -16, -16, -16, -16, 45, 4, 23},  // 9
    {400, 60, 2020, 90, 2560, 150, 270, 0, 60, 60, -19, -16, 45, 56, 45, -16, 35, 8, 18},     // 10
    {190, 60, 1780, 90, 2680, 150, 270, 62, 0, 0, -19, 45, -16, -16, -16, -16, 35, 8, 26},    // 11
    {280, 60, 1600, 90, 2560, 150, 270, 36, 0, 60, 51, 43, 45, 40, 42, -16, 45, 4, 20},       // 12
    {280, 60, 1600, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 45, 40, 42, -16, 25, 4, 20},       // 13
    {190, 60, 1780, 90, 2680, 150, 270, 62, 0, 0, -19, 52, 52, 49, 59, -16, 15, 1, 29},       // 14
    {190, 60, 1780, 90, 2680, 150, 270, 62, 0, 0, -19, 52, 42, 38, 49, -16, -1, 1, 26},       // 15
    {640, 60, 2020, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 56, 52, 45, -16, -1, 4, 2},        // 16
    {250, 60, 2320, 90, 3200, 150, 270, 62, 0, 0, -19, 64, 47, 50, 45, -16, -1, 7, 2},        // 17
    {490, 60, 1480, 90, 2500, 150, 270, 0, 0, 0, -19, -16, -16, -16, -16, -16, -1, 5, 31},    // 18
    {580, 60, 1420, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 59, 47, 40, -16, -1, 16, 2},       // 19
    {400, 60, 1420, 90, 2560, 150, 270, 0, 32, 54, 51, -16, 14, 14, -16, -16, 45, 12, 18},    // 20
    {190, 60, 1480, 90, 2620, 150, 270, 62, 0, 0, -19, 49, -16, -16, -16, -16, -1, 12, 26},   // 21
    {190, 60, 1480, 90, 2620, 150, 270, 62, 0, 0, -19, 49, 59, 54, 38, -16, -1, 1, 29},       // 22
    {190, 60, 1480, 90, 2620, 150, 270, 62, 0, 0, -19, 49, 49, 43, 28, -16, -1, 2, 26},       // 23
    {490, 60, 1480, 90, 2500, 150, 270, 0, 60, 60, -19, 49, 50, 40, 36, -16, 25, 5, 9},       // 24
    {400, 60, 2080, 90, 2560, 150, 270, 62, 0, 0, -19, 64, 50, 49, 43, -16, -1, 6, 2},        // 25
    {310, 60, 2200, 90, 2920, 150, 270, 62, 0, 0, -19, 64, 49, 50, 45, -16, -1, 6, 2},        // 26
    {490, 60, 1480, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 64, 47, 40, -16, -1, 6, 2},        // 27
    {790, 60, 880, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 63, 43, 36, -16, -1, 6, 2},         // 28
    {190, 60, 1780, 90, 2680, 150, 270, 62, 0, 0, -19, 45, -16, -16, -16, -16, 25, 4, 26},    // 29
    {280, 60, 2020, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 40, 50, 40, -16, 15, 3, 20},       // 30
    {190, 60, 1480, 90, 2620, 150, 270, 0, 60, 60, -19, -16, -16, -16, -16, -16, 25, 8, 23},  // 31
    {190, 60, 1480, 90, 2620, 150, 270, 0, 60, 60, -19, -16, 64, 64, 43, -16, 25, 1, 29},     // 32
    {190, 60, 1480, 90, 2620, 150, 270, 0, 60, 60, -19, -16, 54, 54, 33, -16, 15, 4, 23},     // 33
    {460, 60, 1480, 90, 2500, 150, 270, 62, 0, 0, -19, 50, 40, 40, 35, -16, -1, 8, 11},       // 34
    {460, 60, 940, 90, 2500, 150, 270, 62, 0, 0, -19, 50, 40, 40, 35, -16, -1, 8, 11},        // 35
    {480, 40, 1000, 170, 2200, 120, 360, 62, 0, 0, -19, 40, 44, 47, -16, 56, -1, 8, 11},      // 36
    {480, 40, 1780, 300, 2620, 260, 450, 62, 0, 0, -19, 49, 49, 49, 34, 56, -1, 8, 11},       // 37
    {480, 160, 820, 150, 2800, 100, 360, 52, 0, 0, -19, 34, 44, 49, 14, 56, -1, 8, 11},       // 38
    {610, 60, 880, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 61, 36, 29, -16, -1, 6, 2},         // 39
    {490, 60, 1480, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 64, 47, 40, -16, -1, 6, 2},        // 40
    {490, 60, 820, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 59, 36, 31, -16, -1, 6, 2},         // 41
    {370, 60, 1000, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 56, 42, 36, -16, -1, 4, 2},        // 42
    {370, 60, 1000, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 56, 42, 36, -16, -1, 6, 2},        // 43
    {490, 60, 820, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 59, 36, 31, -16, -1, 6, 2},         // 44
    {790, 60, 1300, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 61, 49, 42, -16, -1, 6, 2},        // 45
    {370, 60, 1000, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 56, 42, 36, -16, -1, 6, 2},        // 46
    {190, 60, 760, 90, 2500, 150, 270, 0, 60, 60, -19, -16, -16, -16, -16, -16, -1, 8, 23},   // 47
    {190, 60, 760, 90, 2500, 150, 270, 0, 60, 60, -19, 38, 63, 57, 52, -16, -1, 1, 29},       // 48
    {190, 60, 760, 90, 2500, 150, 270, 0, 60, 60, -19, 38, 52, 47, 42, -16, -1, 2, 23},       // 49
    {490, 60, 1480, 90, 2500, 150, 270, 0, 0, 0, -19, -16, -16, -16, -16, -16, -1, 6, 29},    // 50
    {280, 60, 1420, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 54, 50, 47, 40, -1, 0, 30},        // 51
    {490, 60, 1180, 90, 1600, 150, 270, 62, 0, 0, -19, 56, 49, 49, -16, -16, -1, 11, 10},     // 52
    {490, 60, 1180, 90, 1600, 70, 270, 50, 0, 0, -19, 56, 49, 49, -16, -16, -1, 10, 10},      // 53
    {400, 200, 1720, 90, 2620, 220, 270, 0, 32, 60, -19, -16, 42, 42, 54, 50, 45, 12, 18},    // 54
    {400, 60, 2200, 90, 2560, 150, 270, 0, 60, 60, -19, -16, 45, 56, 45, 40, 25, 12, 18},     // 55
    {190, 60, 1780, 90, 2680, 150, 270, 0, 60, 60, -19, -16, -16, -16, -16, 50, 35, 6, 23},   // 56
    {400, 60, 1780, 90, 2680, 150, 270, 0, 60, 60, -19, -16, 40, 42, 36, 40, 25, 15, 18},     // 57
    {190, 60, 1780, 90, 2680, 150, 270, 0, 60, 60, -19, -16, -16, 52, 64, 40, -1, 1, 29},     // 58
    {190, 60, 1780, 90, 2680, 150, 270, 0, 60, 60, -19, -16, -16, 42, 54, 30, -1, 2, 23},     // 59
    {700, 60, 1360, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 57, 45, 38, -16, -1, 6, 2},        // 60
    {250, 60, 880, 90, 2200, 150, 270, 62, 0, 0, -19, 64, 52, 31, 24, -16, -1, 9, 2},         // 61
    {280, 60, 1420, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 54, 50, 47, 40, -1, 4, 20},        // 62
    {190, 60, 760, 90, 2020, 150, 270, 62, 0, 0, -19, 57, 42, 35, -16, -16, -1, 8, 10},       // 63
    {190, 60, 1480, 90, 2620, 150, 270, 0, 60, 60, -19, -16, 54, 54, 33, 30, -1, 12, 18},     // 64
    {250, 60, 2500, 90, 2980, 150, 270, 62, 0, 0, -19, 64, 47, 52, 45, -16, -1, 7, 10},       // 65
    {280, 60, 1720, 90, 2560, 150, 270, 40, 20, 60, -19, 43, 38, 38, 50, 50, -1, 4, 20},      // 66
    {280, 60, 2020, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 40, 50, 40, 30, 25, 4, 20},        // 67
    {280, 60, 1720, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 38, 38, 50, 30, 25, 4, 20},        // 68
};

const uint8_t* bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// A speech synthesizer set up as the synthesizer sets it up at 44100 Hz, then given `texts`
// (text k at index k, null where absent) as the player hands them over.
std::unique_ptr<SpeechSynth> makeSpeech(std::vector<const char*> texts = {}) {
  auto speech = std::make_unique<SpeechSynth>();  // cleared, as inside a fresh synthesizer
  set(*speech, 44100);
  init(*speech);
  if (!texts.empty()) {
    const uint8_t* table[SpeechSynth::kTextCount] = {};
    for (size_t k = 0; k < texts.size(); ++k) table[k] = bytes(texts[k]);
    setTexts(*speech, table);
  }
  return speech;
}

// One frame as heard: its number and how many blocks it lasted.
struct FrameRun {
  int frame;
  int blocks;
  bool operator==(const FrameRun&) const = default;
};
void PrintTo(const FrameRun& run, std::ostream* os) {
  *os << "{" << run.frame << ", " << run.blocks << "}";
}

// Ticks until `count` frames have been played to their end. Within a frame the blocks left
// (stepsLeft × speed + tickCount) fall by one per block, and its last block has none left.
std::vector<FrameRun> playFrames(SpeechSynth& speech, size_t count, int speed = 3) {
  std::vector<FrameRun> runs;
  bool inFrame = false;
  int64_t previous = 0;
  for (int block = 0; block < 100000 && (runs.size() < count || inFrame); ++block) {
    tick(speech);
    const int64_t left = int64_t{speech.stepsLeft} * speed + speech.tickCount;
    if (!inFrame) {
      runs.push_back({speech.curFrame, 0});
      inFrame = true;
    } else {
      EXPECT_EQ(left, previous - 1) << "block " << block;
      EXPECT_EQ(speech.curFrame, runs.back().frame) << "block " << block;
    }
    ++runs.back().blocks;
    previous = left;
    if (left == 0) inFrame = false;
  }
  return runs;
}

// A resonator triple (q0, q1, q2) read back through its closed form: poles r e^(±iθ) with
// r² = −q2 and 2r cos θ = q1, so the centre is θ × rate ÷ 2π, the bandwidth −ln r × rate ÷ π,
// and the gain at 0 Hz q0 ÷ (1 − q1 − q2).
struct Shape {
  double frequency, bandwidth, gain;
};
Shape shapeOf(const float* q) {
  const double r = std::sqrt(-double{q[2]});
  return {std::acos(q[1] / (2.0 * r)) * kRate / (2.0 * kPi), -std::log(r) * kRate / kPi,
          q[0] / (1.0 - q[1] - q[2])};
}

double amp(double level) { return std::exp2((level - 70.0) / 6.0); }

// What a coefficient set should hold between frame `to` (weight 0) and frame `from` (weight
// 1), from the table above: the seven resonators' shapes and the four levels.
struct ExpectedSet {
  Shape resonators[7];
  double levels[4];  // voice, aspiration, frication, bypass
};
ExpectedSet expectedSet(int to, int from, double weight, double scale = 1.0) {
  auto lerp = [&](int p) {
    const double a = kFrames[to][p], b = kFrames[from][p];
    return a + (b - a) * weight;
  };
  ExpectedSet set{};
  set.resonators[0] = {lerp(6) * scale, 100.0, amp(lerp(15))};
  set.resonators[1] = {lerp(0) * scale, lerp(1), amp(lerp(11))};
  set.resonators[2] = {lerp(2) * scale, lerp(3), amp(lerp(12))};
  set.resonators[3] = {lerp(4) * scale, lerp(5), amp(lerp(13))};
  set.resonators[4] = {3200.0 * scale, 200.0, amp(lerp(14))};
  set.resonators[5] = {4000.0 * scale, 500.0, amp(lerp(16))};
  set.resonators[6] = {6000.0 * scale, 800.0, amp(lerp(16))};
  for (int i = 0; i < 4; ++i) set.levels[i] = amp(lerp(7 + i));
  return set;
}

void expectShape(const float* q, const Shape& expected, const std::string& what) {
  const Shape shape = shapeOf(q);
  EXPECT_NEAR(shape.frequency, expected.frequency, 0.1) << what;
  EXPECT_NEAR(shape.bandwidth, expected.bandwidth, 0.02) << what;
  EXPECT_NEAR(shape.gain, expected.gain, 1e-5 * expected.gain) << what;
}

void expectSet(const float* set, const ExpectedSet& expected, const std::string& what) {
  for (int k = 0; k < 7; ++k) {
    expectShape(set + 3 * k, expected.resonators[k], what + ", resonator " + std::to_string(k));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(set[21 + i], expected.levels[i], 1e-5 * expected.levels[i])
        << what << ", level " << i;
  }
}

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

// ---- In the synthesizer and the player ----

// A plain patch that sounds as long as its note is held.
test::TestPatch speakingPatch() {
  test::TestPatch p;
  p.polyphony = 4;
  p.set(0, 64).set(1, 64).set(27, 64);
  for (int osc = 0; osc < 3; ++osc) p.set(4 + 6 * osc, 64).set(5 + 6 * osc, 64);
  p.set(2, 1).set(6, 40).set(7, 50);
  p.set(32, 4).set(33, 60).set(34, 90).set(35, 62).set(36, 50).set(37, 110);
  p.set(59, 100).set(72, 64).set(73, 64);
  return p;
}

uint32_t noiseSeedAfter(int draws) {
  uint32_t seed = 0;
  for (int i = 0; i < draws; ++i) seed = seed * 196314165u + 907633515u;
  return seed;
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

TEST(SpeechInSynth, TheTextAdvancesWhetherOrNotChannelSixteenSounds) {
  const std::vector<uint8_t> bank = test::buildPatchBank({speakingPatch()});
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), 44100);
  const uint8_t globals[22] = {};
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
  Synth::channelLevels(*synth, 15, left, right);
  EXPECT_EQ(left, 0.0f);

  // With a voice, each block runs the filters: two noise draws per frame.
  const uint8_t note[] = {0x9F, 0x30, 0x64, 0xFD};
  Synth::processMessages(*synth, note, sizeof note);
  Synth::render(*synth, out.data(), 128, nullptr, 0);
  EXPECT_EQ(speech.noiseSeed, noiseSeedAfter(256));
  Synth::channelLevels(*synth, 15, left, right);
  EXPECT_GT(left, 0.0f);
  EXPECT_EQ(left, right);  // the speech fills both sides alike before the strip's effects
}

// Channel 16 holds one note for 1.5 s while its text speaks.
std::vector<uint8_t> phraseModule(bool withText) {
  test::ModuleBuilder b;
  b.patchBank = test::buildPatchBank({speakingPatch()});
  b.globals = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (withText) b.texts = {"h eh l 2ow  w er l d "};
  b.note(15, 0, 60, 100).note(15, 288, 60, 0);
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
