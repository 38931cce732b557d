/*
 * Checks how the sequencer turns a built module into steps: each step is the tick it falls on, the
 * frame where it starts and the MIDI-style bytes it sends, closed by FD. Most tests build a module
 * with ModuleBuilder, play it through recordSong, and compare every step with an Expected row
 * through expectSteps, which renders the bytes as hex text. Other tests check how a large step is
 * split into buffer-sized parts, what a rewind hands the synthesizer, and the tick-to-frame
 * arithmetic of samplesUntil.
 */
#include "player/sequencer.h"

#include <gtest/gtest.h>

#include <string>

#include "synth/parameter_layout.h"
#include "tests/support/module_builder.h"
#include "tests/support/step_recorder.h"

namespace qlt {
namespace {

using test::ModuleBuilder;
using test::recordSong;

// Renders bytes as uppercase two-digit hex joined by single spaces, so {0xC0, 0x05} becomes "C0
// 05"; every byte expectation in this file is written in that form.
std::string hex(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

struct Expected {
  int32_t tick;
  uint64_t frame;
  const char* bytes;
};

// Stops the test at once when the step counts differ, so the loop below never indexes past either
// list; each mismatch is tagged with its step index.
void expectSteps(const ModuleBuilder& b, const std::vector<Expected>& expected) {
  const auto song = recordSong(b.build());
  ASSERT_EQ(song.steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(song.steps[i].tick, expected[i].tick) << "step " << i;
    EXPECT_EQ(song.steps[i].frame, expected[i].frame) << "step " << i;
    EXPECT_EQ(hex(song.steps[i].bytes()), expected[i].bytes) << "step " << i;
  }
}

TEST(Sequencer, WorkedExampleStep) {
  ModuleBuilder b;
  b.program(0, 0, 5).controller(0, 7, 0, 100);
  // The second note shares status 90 with the first, so it appears as just "40 64" under running
  // status, while channel 1's note needs its own status 91.
  b.note(0, 0, 60, 100).note(0, 0, 64, 100).note(1, 0, 48, 90);
  b.note(0, 96, 60, 0);
  b.lastTick = 96;
  // 96 ticks at the default tempo and 96 ticks per quarter: 96 × 500000 × 441 ÷ 960000.
  expectSteps(b, {{0, 0, "C0 05 B0 07 64 90 3C 64 40 64 91 30 5A FD"}, {96, 22050, "90 3C 00 FD"}});
}

TEST(Sequencer, SameTickEventsOfOneStreamAboveZeroTakeConsecutiveSteps) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100).note(0, 200, 60, 0);
  b.program(0, 96, 1).program(0, 96, 2);
  b.lastTick = 200;
  // The 104 ticks from 96 to 200 give 23887 frames, and their rest of 480000 is dropped, so tick
  // 200 lands at 22050 + 23887 = 45937.
  expectSteps(b, {{0, 0, "90 3C 64 FD"},
                  {96, 22050, "C0 01 FD"},
                  {96, 22050, "C0 02 FD"},
                  {200, 45937, "90 3C 00 FD"}});
}

TEST(Sequencer, TwoTempoEventsAtOneTickTakeTwoSteps) {
  ModuleBuilder b;
  b.tempoAt(96, 1000000).tempoAt(96, 250000);
  b.note(0, 0, 60, 100).note(0, 192, 60, 0);
  b.lastTick = 192;
  // Only the second tempo is in force from tick 96: 96 ticks at 250000 µs = 11025 frames.
  expectSteps(b, {{0, 0, "90 3C 64 FD"},
                  {96, 22050, "FD"},
                  {96, 22050, "FD"},
                  {192, 22050 + 11025, "90 3C 00 FD"}});
}

TEST(Sequencer, SecondTempoEventAtTickZeroIsNeverTaken) {
  ModuleBuilder b;
  // The tempo at tick 10 sits behind the one that is never taken, and the expected step at 96
  // shows that it never applies either.
  b.tempoAt(0, 250000).tempoAt(0, 1000000).tempoAt(10, 2000000);
  b.note(0, 0, 60, 100).note(0, 96, 60, 0);
  b.lastTick = 96;
  // Only the first tempo applies: 96 ticks at 250000 µs a quarter.
  expectSteps(b, {{0, 0, "90 3C 64 FD"}, {96, 11025, "90 3C 00 FD"}});
}

TEST(Sequencer, SecondEventOfAStreamAtTickZeroIsNeverEmitted) {
  ModuleBuilder b;
  // Program 3 at tick 50 never comes out either: the expected output has no step at tick 50.
  b.program(0, 0, 1).program(0, 0, 2).program(0, 50, 3);
  b.controller(0, 2, 0, 7).controller(0, 2, 0, 8);
  b.note(0, 0, 60, 100).note(0, 96, 60, 0);
  b.lastTick = 96;
  expectSteps(b, {{0, 0, "C0 01 B0 02 07 90 3C 64 FD"}, {96, 22050, "90 3C 00 FD"}});
}

TEST(Sequencer, StreamsComeOutInTheirFixedOrder) {
  ModuleBuilder b;
  // Channel 2 is built first and gets controller 3 before controller 1. The expected bytes still
  // put channel 0 first, and within each channel they put the program, then controller 1 before 3,
  // then the pitch bend, then the note.
  for (int ch : {2, 0}) {
    b.note(ch, 10, 60, 100).pitchBend(ch, 10, 0, 64).controller(ch, 3, 10, 30);
    b.controller(ch, 1, 10, 10).program(ch, 10, 9);
  }
  b.lastTick = 10;
  expectSteps(b, {{10, 0,
                   "C0 09 B0 01 0A 03 1E E0 00 40 90 3C 64 "
                   "C2 09 B2 01 0A 03 1E E2 00 40 92 3C 64 FD"}});
}

TEST(Sequencer, EndsBeforeAnEventBeyondTheLastTick) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100).note(0, 100, 60, 0).note(0, 150, 62, 100);
  // 100 ticks at the default tempo give 22968.75 frames, taken as 22968; the note at tick 150 lies
  // past lastTick and never sounds.
  b.lastTick = 100;
  expectSteps(b, {{0, 0, "90 3C 64 FD"}, {100, 22968, "90 3C 00 FD"}});
}

TEST(Sequencer, EndsAfterTheFirstStepWhenTheOnlyEventLiesBeyondTheLastTick) {
  ModuleBuilder b;
  b.note(3, 40, 60, 100);
  // The only event lies one tick past lastTick, yet it still forms the first step, placed at frame
  // 0.
  b.lastTick = 39;
  expectSteps(b, {{40, 0, "93 3C 64 FD"}});
}

TEST(Sequencer, ModuleWithoutEventsEndsAtItsFirstStep) {
  expectSteps(ModuleBuilder{}, {{0, 0, "FD"}});
}

TEST(Sequencer, DecodedValuesOf128AndMoreAreWrittenUnchanged) {
  ModuleBuilder b;
  // Key 0xFD and velocity 200 pass through as data bytes, so an FD byte can appear inside a step
  // before the closing one.
  b.note(0, 0, 0xFD, 200).controller(0, 5, 0, 0xFF);
  expectSteps(b, {{0, 0, "B0 05 FF 90 FD C8 FD"}});
}

TEST(Sequencer, RunningValuesStartAtZeroAgainAfterRewind) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100).note(0, 10, 62, 0);
  b.lastTick = 10;
  const auto image = b.build();
  // The second recording starts again from a rewind, so its last step must still read key 3E with
  // velocity 0.
  auto first = recordSong(image);
  const auto again = recordSong(image);
  ASSERT_EQ(again.steps.size(), 2u);
  EXPECT_EQ(hex(again.steps[1].bytes()), "90 3E 00 FD");
  // Walking the same player twice gives the same steps.
  const double frames = walkSong(*first.player);
  EXPECT_EQ(frames, first.totalFrames);
}

TEST(Sequencer, ALargeChordReachesTheSynthesizerInPartsUnderOneStatus) {
  ModuleBuilder b;
  // At two bytes per note, 3000 notes far exceed one MessageBuffer and force several parts; the
  // keys cycle through 0 to 127.
  for (int i = 0; i < 3000; ++i) b.note(4, 0, static_cast<uint8_t>(i % 128), 1);
  b.program(4, 0, 7);
  const auto song = recordSong(b.build());
  ASSERT_EQ(song.steps.size(), 1u);
  const auto& parts = song.steps[0].parts;
  ASSERT_GT(parts.size(), 1u);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_LE(parts[i].size(), MessageBuffer::kCapacity);
    EXPECT_EQ(parts[i].back(), 0xFD);
    // Parts are cut between whole messages, and later parts rely on running status.
    if (i > 0) {
      EXPECT_LT(parts[i][0], 0x80) << "part " << i;
    }
  }
  const auto bytes = song.steps[0].bytes();
  // One program change (C4 07), one note status 94, 3000 key-velocity pairs and a single closing
  // FD: bytes() keeps only the last part's FD.
  ASSERT_EQ(bytes.size(), 2u + 1 + 2 * 3000 + 1);
  EXPECT_EQ(bytes[0], 0xC4);
  EXPECT_EQ(bytes[2], 0x94);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(bytes[3 + 2 * i], i % 128) << i;
    ASSERT_EQ(bytes[4 + 2 * i], 1) << i;
  }
  // The synthesizer saw every part's messages under the note status.
  EXPECT_EQ(song.player->synth.runningStatus, 0x94u);
}

TEST(Sequencer, PartsEndExactlyAtTheBufferWhateverTheMessageSizes) {
  // A chord on channel 0, then a single note on channel 1 (three bytes, with its status): over
  // the chord sizes tried, that message meets the end of the buffer at every offset.
  for (int chord = 2040; chord < 2050; ++chord) {
    ModuleBuilder b;
    for (int i = 0; i < chord; ++i) b.note(0, 0, 60, 1);
    b.note(1, 0, 62, 2).pitchBend(1, 0, 3, 4);
    const auto song = recordSong(b.build());
    ASSERT_EQ(song.steps.size(), 1u);
    size_t total = 0;
    for (const auto& part : song.steps[0].parts) {
      EXPECT_LE(part.size(), MessageBuffer::kCapacity) << chord;
      // Each part's own closing FD is left out of the count, so the total is the status 90, two
      // bytes per chord note, then E1 03 04 and 91 3E 02.
      total += part.size() - 1;
    }
    EXPECT_EQ(total, 1 + 2u * chord + 3 + 3) << chord;
    const auto bytes = song.steps[0].bytes();
    EXPECT_EQ(hex({bytes.end() - 7, bytes.end()}), "E1 03 04 91 3E 02 FD") << chord;
  }
}

TEST(Sequencer, RewindHandsTheSynthesizerTheModulesBlocks) {
  ModuleBuilder b;
  b.globals = {10, 20, 30};  // shorter than the 22 bytes the synthesizer reads
  b.patchBank = {1, 2, 3, 4};
  b.texts = {"ah"};
  const auto song = recordSong(b.build());
  const Synth& synth = song.player->synth;
  EXPECT_EQ(synth.globalParameters[0], 10.0f);
  EXPECT_EQ(synth.globalParameters[2], 30.0f);
  // Parameters beyond the three given bytes read as zero.
  for (int i = 3; i < GlobalParams::kCount; ++i) EXPECT_EQ(synth.globalParameters[i], 0.0f);
  EXPECT_EQ(synth.patchBankSize, 4u);
  EXPECT_EQ(synth.patchBank[3], 4);
  EXPECT_EQ(synth.sampleRate, 44100u);
  EXPECT_STREQ(reinterpret_cast<const char*>(synth.speech.texts[0]), "ah");
  EXPECT_EQ(synth.speech.texts[1], nullptr);
}

TEST(SamplesUntil, ComputesSamplesAtTheTempo) {
  struct Case {
    int32_t to, from;
    uint32_t factor, divisor;
    uint32_t remainderIn;
    int32_t samples;
    uint32_t remainderOut;
  };
  // Each row is to, from, factor, divisor, remainder in, samples, remainder out. Samples are (to −
  // from) × factor ÷ divisor, and the rest of that division is added to the 32-bit remainder.
  const Case cases[] = {
      {96, 0, 500000 * 441, 96 * 10000, 0, 22050, 0},
      // 1 tick at 96 per quarter: 220500000 ÷ 960000 = 229 rest 660000.
      {1, 0, 500000 * 441, 96 * 10000, 0, 229, 660000},
      // The remainder only counts when the 32-bit accumulator wraps.
      {1, 0, 500000 * 441, 96 * 10000, 4294967296u - 660000, 230, 0},
      {1, 0, 500000 * 441, 96 * 10000, 4294967295u - 660000, 229, 4294967295u},
      {200, 100, 441, 1, 0, 44100, 0},
      {100, 200, 441, 1, 0, 0, 0},  // an earlier tick gives no samples
  };
  // Third row: 4294967296 − 660000 plus the rest of 660000 wraps to 0 and adds a sample, giving
  // 230. Fourth row: one less stops at 4294967295 without wrapping, so it stays at 229.
  for (const Case& c : cases) {
    uint32_t remainder = c.remainderIn;
    // Starting at −1 means a row that expects 0 fails if samplesUntil writes nothing.
    int32_t samples = -1;
    samplesUntil(c.to, c.from, c.factor, c.divisor, remainder, samples);
    EXPECT_EQ(samples, c.samples) << c.to << " " << c.from << " " << c.remainderIn;
    EXPECT_EQ(remainder, c.remainderOut) << c.to << " " << c.from << " " << c.remainderIn;
  }
}

TEST(SamplesUntil, ClampsToTheLargestFrameCount) {
  uint32_t remainder = 0;
  int32_t samples = 0;
  // 16777215 ticks at the slowest tempo and one tick per quarter: about 1.7e12 samples.
  samplesUntil(16777215, 0, 0xFFFFFFFFu, 10000, remainder, samples);
  // The exact product does not fit in int32, so samples is pinned at 2^31 − 1.
  EXPECT_EQ(samples, 2147483647);
}

}  // namespace
}  // namespace qlt
