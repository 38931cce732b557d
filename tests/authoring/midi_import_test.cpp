// MIDI import: small files written byte by byte, and the module each must give, worked out by
// hand: ticks, keys, velocities, the patches programs select, the tempo map and what is dropped;
// and files changed at random, which must never crash it.
#include "authoring/midi_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/midi_file.h"
#include "authoring/module_encoder.h"
#include "authoring/module_model.h"
#include "authoring/parameter_names.h"
#include "synth/constants.h"
#include "tests/authoring/import_fixture.h"
#include "tests/support/midi_writer.h"

namespace qlt::authoring {
namespace {

using test::Bytes;
using test::Track;

TEST(MidiImport, FormatZeroWithRunningStatusAndReleasesByVelocityZero) {
  Track t;
  t.tempo(0, 600000)
      .program(0, 0, 20)
      .event(0, {0x90, 60, 100})
      .event(0, {64, 90})  // running status
      .event(96, {60, 0})  // note-on with velocity 0 releases
      .event(0, {64, 0})
      .event(0, {0x91, 48, 70})
      .event(192, {0x81, 48, 0})  // note-off; its velocity is not kept
      .end(10);
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  const ModuleModel& m = r.model;
  EXPECT_EQ(m.timeDivision, 96);
  EXPECT_EQ(m.lastTick, 298);
  ASSERT_EQ(m.tempo.size(), 1u);
  EXPECT_EQ(m.tempo[0].tick, 0);
  EXPECT_EQ(m.tempo[0].tempo, 600000);
  EXPECT_EQ(notes(m, 0), (std::vector<Note>{{0, 60, 100}, {0, 64, 90}, {96, 60, 0}, {96, 64, 0}}));
  EXPECT_EQ(notes(m, 1), (std::vector<Note>{{96, 48, 70}, {288, 48, 0}}));
  EXPECT_EQ(patches(m, 0), (std::vector<Change>{{0, 1}}));  // program 20
  EXPECT_EQ(patches(m, 1), (std::vector<Change>{{0, 0}}));  // no program change: program 0
  EXPECT_EQ(m.bank->patches.size(), 2u);                    // only the patches it uses
  for (int ch = 2; ch < kChannelCount; ++ch) EXPECT_TRUE(m.channels[ch].empty()) << ch;
  EXPECT_EQ(r.report.notes, 3);
  EXPECT_EQ(r.report.channels, 2);
  EXPECT_EQ(describe(r.report.dropped), "");
  EXPECT_TRUE(m.texts.empty());
  ASSERT_EQ(m.globals.size(), 22u);
  EXPECT_EQ(m.globals[*indexOf(kGlobalParameterNames, "masterHighCut")], 127);
}

TEST(MidiImport, FormatOneMergesTracksWithReleasesFirstAtATick) {
  Track tempo, one, two;
  tempo.tempo(0, 500000).tempo(192, 400000).meta(192, 0x58, "\x06\x03\x24\x08").end(600);
  one.on(0, 0, 64, 80).on(96, 0, 60, 90).off(96, 0, 60).off(0, 0, 64).end();
  two.on(0, 0, 60, 100).off(96, 0, 60).on(0, 0, 67, 60).end(104);  // 67 is never released
  const ModuleModel m = importBytes(test::midiFile(1, 96, {tempo, one, two})).model;
  EXPECT_EQ(m.lastTick, 984);  // the longest track's end
  ASSERT_EQ(m.tempo.size(), 3u);
  const int64_t ticks[] = {0, 192, 384};
  const int32_t tempi[] = {500000, 400000, 400000};
  const std::array<uint8_t, 3> signatures[] = {{4, 4, 24}, {4, 4, 24}, {6, 8, 36}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.tempo[i].tick, ticks[i]);
    EXPECT_EQ(m.tempo[i].tempo, tempi[i]);
    EXPECT_EQ(m.tempo[i].signature, signatures[i]);
  }
  // At tick 96 the second track releases 60 and the first presses it again: the release goes
  // first although its track comes later. 67, still held when its track ends at 200, ends there.
  EXPECT_EQ(notes(m, 0), (std::vector<Note>{{0, 64, 80},
                                            {0, 60, 100},
                                            {96, 60, 0},
                                            {96, 60, 90},
                                            {96, 67, 60},
                                            {192, 60, 0},
                                            {192, 64, 0},
                                            {200, 67, 0}}));
}

TEST(MidiImport, OverlappingAndZeroLengthNotesOfOneKey) {
  Track t;
  t.on(0, 0, 60, 100).on(48, 0, 60, 90).off(48, 0, 60).off(48, 0, 60);
  // 62 pressed at 200 and again at 300, where two releases follow: the first ends the note of
  // tick 200 (before the new press), the second the note of tick 300 (after it).
  t.on(56, 0, 62, 80).on(100, 0, 62, 70).off(0, 0, 62).off(0, 0, 62).end(10);
  const ModuleModel m = importBytes(test::midiFile(0, 96, {t})).model;
  EXPECT_EQ(notes(m, 0), (std::vector<Note>{{0, 60, 100},
                                            {48, 60, 90},
                                            {96, 60, 0},
                                            {144, 60, 0},
                                            {200, 62, 80},
                                            {300, 62, 0},
                                            {300, 62, 70},
                                            {300, 62, 0}}));
}

TEST(MidiImport, NotesHeldAtATracksEndEndThereByChannelAndKey) {
  // Held at the end: 70, 50 and 60 on channel 0 (60 twice), 30 on channel 2; 62 pressed at the
  // end tick itself ends after the presses there.
  Track one, two;
  one.on(0, 0, 70, 100).on(0, 0, 50, 90).on(10, 0, 60, 80).on(10, 0, 60, 70).on(80, 0, 62, 60);
  one.end();
  two.on(0, 2, 30, 100).on(0, 2, 31, 100).off(5, 2, 31).end(5);
  const ModuleModel m = importBytes(test::midiFile(1, 96, {one, two})).model;
  EXPECT_EQ(notes(m, 0), (std::vector<Note>{{0, 70, 100},
                                            {0, 50, 90},
                                            {10, 60, 80},
                                            {20, 60, 70},
                                            {100, 50, 0},
                                            {100, 60, 0},
                                            {100, 60, 0},
                                            {100, 70, 0},
                                            {100, 62, 60},
                                            {100, 62, 0}}));
  EXPECT_EQ(notes(m, 2), (std::vector<Note>{{0, 30, 100}, {0, 31, 100}, {5, 31, 0}, {10, 30, 0}}));
}

// A header counts at most 65535 tracks; a file that has them all imports every one, and more
// than a header can count are refused.
TEST(MidiImport, AsManyTracksAsAHeaderCounts) {
  MidiFile file;
  file.format = 1;
  file.division = 96;
  file.tracks.resize(65535);
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    // Track t presses a key on channel t mod 9 at tick t mod 500 and holds it to its end.
    MidiTrack& track = file.tracks[t];
    MidiEvent press;
    press.tick = static_cast<int64_t>(t % 500);
    press.status = static_cast<uint8_t>(0x90 | t % 9);
    press.data1 = static_cast<uint8_t>(40 + t % 40);
    press.data2 = 100;
    track.events.push_back(press);
    track.endTick = press.tick + 1;
  }
  ModuleModel model;
  ImportReport report;
  std::string error;
  ASSERT_TRUE(importMidi(file, testBank(), model, report, error)) << error;
  EXPECT_EQ(report.notes, 65535);
  EXPECT_EQ(report.channels, 9);
  EXPECT_EQ(model.lastTick, 500);
  EXPECT_EQ(model.channels[8].notes.size(), 2u * (65535 / 9));

  file.tracks.emplace_back();
  EXPECT_FALSE(importMidi(file, testBank(), model, report, error));
  EXPECT_EQ(error, "the file has 65536 tracks; a MIDI file holds at most 65535");
}

TEST(MidiImport, EveryChannelKeepsItsNumber) {
  std::vector<Track> tracks(kChannelCount);
  for (int c = 0; c < kChannelCount; ++c) {
    tracks[c].program(0, c, 8 * c).on(static_cast<uint32_t>(10 * c), c, 40 + c, 100);
    tracks[c].off(10, c, 40 + c).end();
  }
  const Imported r = importBytes(test::midiFile(1, 120, tracks));
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_EQ(notes(r.model, c),
              (std::vector<Note>{{10 * c, 40 + c, 100}, {10 * c + 10, 40 + c, 0}}))
        << c;
    // Program 8c plays patch 8c / 16; MIDI channel 10 plays the percussion patch whatever it asks.
    const int64_t patch = c == 9 ? 8 : c / 2;
    EXPECT_EQ(patches(r.model, c), (std::vector<Change>{{0, patch}})) << c;
  }
  EXPECT_EQ(r.model.bank->patches.size(), 9u);
  EXPECT_EQ(r.report.channels, kChannelCount);
  EXPECT_EQ(r.report.movedChannel16, -1);  // no channel is free
  EXPECT_EQ(describe(r.report.dropped), "1 program change on channel 10");
}

TEST(MidiImport, MidiChannel16MovesToAFreeChannel) {
  struct Case {
    std::vector<int> busy;  // channels (0 … 14) with notes besides MIDI channel 16
    int expected;
  };
  std::vector<int> allButTen;
  for (int c = 0; c < kSpeechChannel; ++c) {
    if (c != 9) allButTen.push_back(c);
  }
  const Case cases[] = {{{0, 1}, 2}, {{1, 2, 0, 4}, 3}, {allButTen, 9}};
  for (const Case& c : cases) {
    Track t;
    for (const int ch : c.busy) t.on(0, ch, 50, 100);
    t.program(0, kSpeechChannel, 100)
        .controller(0, kSpeechChannel, 7, 90)
        .on(0, kSpeechChannel, 72, 110)
        .off(96, kSpeechChannel, 72)
        .end();
    const Imported r = importBytes(test::midiFile(0, 96, {t}));
    EXPECT_EQ(r.report.movedChannel16, c.expected);
    EXPECT_TRUE(r.model.channels[kSpeechChannel].empty());
    EXPECT_EQ(notes(r.model, c.expected), (std::vector<Note>{{0, 72, 110}, {96, 72, 0}}));
    // Its own program (100 plays patch 6), not the percussion patch, even on channel index 9.
    EXPECT_EQ(patches(r.model, c.expected), (std::vector<Change>{{0, 6}}));
    EXPECT_EQ(controller(r.model, c.expected, 7), (std::vector<Change>{{0, 90}}));
  }
}

TEST(MidiImport, ProgramChangesSelectPatchesAndKeepControllers) {
  Track t;
  t.controller(0, 0, 1, 50)
      .program(0, 0, 16)
      .program(0, 0, 32)  // the same tick: the later one counts (patch 2)
      .controller(0, 0, 7, 100)
      .on(0, 0, 60, 100)
      .controller(50, 0, 2, 30)
      .program(50, 0, 40)   // tick 100: patch 2 again, nothing changes
      .program(100, 0, 64)  // tick 200: patch 4
      .controller(0, 0, 1, 70)
      .program(100, 0, 0)  // tick 300: patch 0
      .off(100, 0, 60)
      .end();
  const ModuleModel m = importBytes(test::midiFile(0, 96, {t})).model;
  EXPECT_EQ(patches(m, 0), (std::vector<Change>{{0, 2}, {200, 4}, {300, 0}}));
  // The module's programs are 0 … 2 for the three patches it holds.
  ASSERT_EQ(m.bank->patches.size(), 3u);
  EXPECT_EQ(m.bank->programs, (std::vector<uint32_t>{0, 1, 2}));
  // A program change zeroes controllers 1 … 6 in the synthesizer: those set before it come
  // back at its tick, unless the file sets them there itself.
  EXPECT_EQ(controller(m, 0, 1), (std::vector<Change>{{0, 50}, {200, 70}, {300, 70}}));
  EXPECT_EQ(controller(m, 0, 2), (std::vector<Change>{{50, 30}, {200, 30}, {300, 30}}));
  EXPECT_EQ(controller(m, 0, 7), (std::vector<Change>{{0, 100}}));
}

TEST(MidiImport, TempoMapKeepsOneEventPerTick) {
  Track t;
  t.tempo(0, 400000).tempo(0, 450000).meta(0, 0x58, std::string("\x03\x02\x18\x08", 4));
  t.meta(96, 0x58, std::string("\x03\x09\x18\x08", 4));          // a denominator of 2^9: impossible
  t.tempo(0, 300000).meta(0, 0x51, std::string("\x00\x00", 2));  // a tempo of two bytes
  t.on(0, 0, 60, 1).off(10, 0, 60).end();
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  ASSERT_EQ(r.model.tempo.size(), 2u);
  EXPECT_EQ(r.model.tempo[0].tick, 0);
  EXPECT_EQ(r.model.tempo[0].tempo, 450000);
  EXPECT_EQ(r.model.tempo[0].signature, (std::array<uint8_t, 3>{3, 4, 24}));
  EXPECT_EQ(r.model.tempo[1].tick, 96);
  EXPECT_EQ(r.model.tempo[1].tempo, 300000);
  EXPECT_EQ(r.model.tempo[1].signature, (std::array<uint8_t, 3>{3, 4, 24}));
  EXPECT_EQ(r.report.dropped.invalidMeta, 2);
}

TEST(MidiImport, SmpteDivisionBecomesTicksOfASecondPerQuarter) {
  struct Case {
    uint16_t division;
    int32_t timeDivision;
    int32_t tempo;
  };
  const Case cases[] = {{0xE728, 1000, 1000000},   // 25 frames of 40 ticks
                        {0xE850, 1920, 1000000},   // 24 frames of 80 ticks
                        {0xE250, 2400, 1000000},   // 30 frames of 80 ticks
                        {0xE350, 2400, 1001001}};  // 29.97 frames (counted as 30) of 80 ticks
  for (const Case& c : cases) {
    Track t;
    t.tempo(0, 500000).on(0, 0, 60, 100).off(1000, 0, 60).end();
    const Imported r = importBytes(test::midiFile(0, c.division, {t}));
    EXPECT_EQ(r.model.timeDivision, c.timeDivision);
    ASSERT_EQ(r.model.tempo.size(), 1u);
    EXPECT_EQ(r.model.tempo[0].tempo, c.tempo);
    EXPECT_EQ(notes(r.model, 0), (std::vector<Note>{{0, 60, 100}, {1000, 60, 0}}));
    EXPECT_EQ(describe(r.report.dropped), "1 tempo event (the file counts time in frames)");
  }
  Track t;
  t.end();
  EXPECT_EQ(importError(test::midiFile(0, 0xE928, {t})),
            "SMPTE time division of 23 frames per second and 40 ticks per frame is not valid");
  EXPECT_EQ(importError(test::midiFile(0, 0, {t})),
            "the time division is 0 ticks per quarter note");
}

TEST(MidiImport, AtMost128PatchesFitAModule) {
  // A bank with a patch of its own for each program and the drums: a song that uses all of
  // them needs 129 programs, one more than a program change can name.
  ImportBank bank = testBank();
  bank.bank.patches.resize(129, bank.bank.patches[0]);
  for (uint32_t p = 0; p < 128; ++p) bank.bank.programs[p] = p;
  bank.percussion = 128;
  Track t;
  for (int p = 0; p < 128; ++p) t.program(10, 0, p).on(0, 0, 60, 100).off(5, 0, 60);
  t.on(0, 9, 36, 100).end(10);
  const Bytes bytes = test::midiFile(0, 96, {t});
  MidiFile file;
  std::string error;
  ASSERT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  ModuleModel model;
  ImportReport report;
  EXPECT_FALSE(importMidi(file, bank, model, report, error));
  EXPECT_EQ(error, "the song uses 129 different patches of the bank; a module plays at most 128");
}

TEST(MidiImport, SongsLongerThanAModuleAreRefused) {
  Track t;
  for (int i = 0; i < 9; ++i) t.meta(0x0FFFFFFF, 0x01, "x");
  t.end();
  EXPECT_EQ(importError(test::midiFile(0, 96, {t})),
            "track 1 lasts 2415919095 ticks; a module holds at most 2147483647");
}

TEST(MidiImport, SummarisesWhatItDrops) {
  Track t;
  t.meta(0, 0x03, "Piano").meta(0, 0x59, std::string("\x00\x00", 2));
  t.controller(0, 0, 64, 127).controller(0, 0, 64, 0).controller(0, 0, 64, 127);
  t.controller(0, 0, 10, 30).controller(0, 0, 10, 90).controller(0, 0, 74, 64);
  t.event(0, {0xA0, 60, 10}).event(0, {0xA0, 60, 20}).event(0, {0xD0, 5});
  t.event(0, {0xF0, 0x02, 0x01, 0xF7}).event(0, {0xF7, 0x01, 0x02});
  t.meta(0, 0x06, "verse").meta(0, 0x59, std::string("\x01\x00", 2));
  t.meta(0, 0x51, std::string("\x00\x00\x00", 3));  // tempo 0
  t.program(0, 3, 10).controller(0, 3, 7, 80);      // channel 4 plays no note
  t.program(0, 9, 5).on(0, 9, 36, 100).on(0, 0, 60, 100).end(96);
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  EXPECT_EQ(describe(r.report.dropped),
            "6 controller events (3 sustain, 2 pan, 1 cc74), 2 key-pressure messages, "
            "1 channel-pressure message, 2 system-exclusive messages, "
            "4 meta events (2 key signatures, 1 track name, 1 marker), "
            "1 tempo or time-signature event with impossible values, "
            "2 events on channels without notes, 1 program change on channel 10");
  EXPECT_TRUE(r.model.channels[3].empty());
}

// Random changes to a valid file, to its bytes as they stand or to its tracks' events inside
// chunks of the right length: the reader and the import either succeed or give a one-line
// reason, and never read outside the bytes (the sanitizer build checks that).
TEST(MidiImport, MutatedFilesNeverCrash) {
  uint32_t state = 12345;
  const auto next = [&state](size_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<size_t>((state >> 8) % n);
  };
  const auto mutate = [&next](Bytes& bytes) {
    const size_t changes = 1 + next(4);
    for (size_t k = 0; k < changes && !bytes.empty(); ++k) {
      const size_t at = next(bytes.size());
      const uint8_t value = static_cast<uint8_t>(next(256));
      const size_t kind = next(7);  // cutting the bytes short is the rarest change
      if (kind < 2) {
        bytes[at] = value;
      } else if (kind < 4) {
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), value);
      } else if (kind < 6) {
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        bytes.resize(at);
      }
    }
  };
  const ImportBank bank = testBank();
  const uint16_t divisions[] = {96, 1, 0, 0xE728, 0xE350, 0x8000, 0xFFFF};
  int failures = 0, successes = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes bytes;
    if (round % 2 == 0) {
      bytes = helloWorld();
      mutate(bytes);
    } else {
      std::vector<Track> tracks = helloWorldTracks();
      mutate(tracks[next(tracks.size())].bytes);
      bytes = test::midiFile(next(2), divisions[next(std::size(divisions))], tracks);
    }
    MidiFile file;
    ModuleModel model;
    ImportReport report;
    std::vector<uint8_t> module;
    std::string error;
    const bool ok = readMidiFile(bytes.data(), bytes.size(), file, error) &&
                    importMidi(file, bank, model, report, error) && encode(model, module, error);
    if (ok) {
      ++successes;
      continue;
    }
    ++failures;
    EXPECT_FALSE(error.empty()) << round;
    EXPECT_EQ(error.find('\n'), std::string::npos) << round;
  }
  // Both paths are well exercised.
  EXPECT_GT(failures, 500);
  EXPECT_GT(successes, 200);
}

}  // namespace
}  // namespace qlt::authoring
