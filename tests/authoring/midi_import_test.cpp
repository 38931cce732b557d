// MIDI import: small files written byte by byte, and the module each must give, worked out by
// hand: ticks, keys, velocities, the patches programs select, the tempo map, the lyrics and
// what is dropped.
#include "authoring/midi_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "authoring/midi_file.h"
#include "authoring/module_model.h"
#include "authoring/parameter_names.h"
#include "player/module_player.h"
#include "tests/support/midi_writer.h"

namespace qlt::tool {
namespace {

using test::Bytes;
using test::Track;

int parameter(std::string_view name) { return *indexOf(kPatchParameterNames, name); }

// The test bank: nine patches that sound (a sawtooth through an open filter), patch n marked
// by the value n in lfo2Phase so a test can tell which one a channel plays. General MIDI
// program p plays patch p / 16 (0 … 7); MIDI channel 10 plays patch 8.
ImportBank testBank() {
  ImportBank bank;
  for (int n = 0; n < 9; ++n) {
    Patch p;
    p.polyphony = 8;
    p.parameters[parameter("pan")] = 64;
    p.parameters[parameter("transpose")] = 64;
    p.parameters[parameter("osc1Wave")] = 1;
    p.parameters[parameter("osc1Level")] = 100;
    p.parameters[parameter("env1Sustain")] = 100;
    p.parameters[parameter("env1Release")] = 20;
    p.parameters[parameter("env1Depth")] = 127;
    p.parameters[parameter("filter1Cutoff")] = 100;
    p.parameters[parameter("channelVolume")] = 100;
    p.parameters[parameter("lfo2Phase")] = static_cast<uint8_t>(n);
    bank.bank.patches.push_back(p);
  }
  for (uint32_t program = 0; program < 128; ++program) bank.bank.programs.push_back(program / 16);
  bank.percussion = 8;
  return bank;
}

struct Imported {
  ModuleModel model;
  ImportReport report;
};

Imported importBytes(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  Imported out;
  EXPECT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  EXPECT_TRUE(importMidi(file, testBank(), out.model, out.report, error)) << error;
  std::vector<uint8_t> module;
  EXPECT_TRUE(encode(out.model, module, error)) << error;
  return out;
}

std::string importError(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  EXPECT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  Imported out;
  EXPECT_FALSE(importMidi(file, testBank(), out.model, out.report, error));
  return error;
}

using Note = std::array<int64_t, 3>;    // tick, key, velocity
using Change = std::array<int64_t, 2>;  // tick, value

std::vector<Note> notes(const ModuleModel& m, int channel) {
  std::vector<Note> out;
  for (const ChannelEvent& e : m.channels[channel].notes) {
    out.push_back({e.tick, e.values[0], e.values[1]});
  }
  return out;
}

// A channel's program changes as the test bank's patch numbers they play.
std::vector<Change> patches(const ModuleModel& m, int channel) {
  std::vector<Change> out;
  for (const ChannelEvent& e : m.channels[channel].programs) {
    const Bank& bank = *m.bank;
    EXPECT_LT(e.values[0], bank.programs.size());
    const Patch& patch = bank.patches[bank.programs[e.values[0]]];
    out.push_back({e.tick, patch.parameters[parameter("lfo2Phase")]});
  }
  return out;
}

std::vector<Change> controller(const ModuleModel& m, int channel, int number) {
  std::vector<Change> out;
  for (const ChannelEvent& e : m.channels[channel].controllers[number - 1]) {
    out.push_back({e.tick, e.values[0]});
  }
  return out;
}

// Renders a whole module; returns the largest sample magnitude (−1 if any is not finite).
float renderAll(ModulePlayer& player, int64_t frames) {
  std::vector<float> buffer(2 * 1024);
  float peak = 0.0f;
  for (int64_t done = 0; done < frames; done += 1024) {
    render(player, buffer.data(), 1024, false);
    for (const float s : buffer) {
      if (!std::isfinite(s)) return -1.0f;
      peak = std::max(peak, std::fabs(s));
    }
  }
  return peak;
}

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
  for (int ch = 2; ch < 16; ++ch) EXPECT_TRUE(m.channels[ch].empty()) << ch;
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
  std::vector<Track> tracks(16);
  for (int c = 0; c < 16; ++c) {
    tracks[c].program(0, c, 8 * c).on(static_cast<uint32_t>(10 * c), c, 40 + c, 100);
    tracks[c].off(10, c, 40 + c).end();
  }
  const Imported r = importBytes(test::midiFile(1, 120, tracks));
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(notes(r.model, c),
              (std::vector<Note>{{10 * c, 40 + c, 100}, {10 * c + 10, 40 + c, 0}}))
        << c;
    // Program 8c plays patch 8c / 16; MIDI channel 10 plays the percussion patch whatever it asks.
    const int64_t patch = c == 9 ? 8 : c / 2;
    EXPECT_EQ(patches(r.model, c), (std::vector<Change>{{0, patch}})) << c;
  }
  EXPECT_EQ(r.model.bank->patches.size(), 9u);
  EXPECT_EQ(r.report.channels, 16);
  EXPECT_EQ(r.report.movedChannel16, -1);  // no channel is free
  EXPECT_EQ(describe(r.report.dropped), "1 program change on channel 10");
}

TEST(MidiImport, MidiChannel16MovesToAFreeChannel) {
  struct Case {
    std::vector<int> busy;  // channels (0 … 14) with notes besides MIDI channel 16
    int expected;
  };
  std::vector<int> allButTen;
  for (int c = 0; c < 15; ++c) {
    if (c != 9) allButTen.push_back(c);
  }
  const Case cases[] = {{{0, 1}, 2}, {{1, 2, 0, 4}, 3}, {allButTen, 9}};
  for (const Case& c : cases) {
    Track t;
    for (const int ch : c.busy) t.on(0, ch, 50, 100);
    t.program(0, 15, 100).controller(0, 15, 7, 90).on(0, 15, 72, 110).off(96, 15, 72).end();
    const Imported r = importBytes(test::midiFile(0, 96, {t}));
    EXPECT_EQ(r.report.movedChannel16, c.expected);
    EXPECT_TRUE(r.model.channels[15].empty());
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

// A melody on MIDI channel 4 with its lyrics in the same track, and an accompaniment on
// channel 2 in another track.
std::vector<Track> helloWorldTracks() {
  Track tempo, melody, accompaniment;
  tempo.tempo(0, 500000).end();
  melody.lyric(96, "Hel-").on(0, 3, 60, 100).off(96, 3, 60);
  melody.lyric(0, "lo ").on(0, 3, 62, 100).off(96, 3, 62);
  melody.lyric(0, "world").on(0, 3, 64, 100).off(192, 3, 64).end();
  accompaniment.on(0, 1, 48, 80).off(96, 1, 48).on(0, 1, 43, 80).off(192, 1, 43);
  accompaniment.on(96, 1, 48, 80).off(96, 1, 48).end();
  return {tempo, melody, accompaniment};
}

Bytes helloWorld() { return test::midiFile(1, 96, helloWorldTracks()); }

TEST(MidiImport, LyricsAreSungOnTheMelodyByChannel16) {
  const Imported r = importBytes(helloWorld());
  const ModuleModel& m = r.model;
  // "hello" is h eh l ow, "world" w ao r l d. The first note is not at tick 0, so the text
  // waits for it; each syllable's closing consonants come with the next note, the last ones
  // at the last note-off.
  ASSERT_EQ(m.texts.size(), 1u);
  EXPECT_EQ(m.texts[0], "!heh!low!wao_rld!");
  EXPECT_EQ(notes(m, 15), notes(m, 3));  // a copy of the melody; channel 4 still plays it
  EXPECT_EQ(notes(m, 15).size(), 6u);
  EXPECT_EQ(patches(m, 15), (std::vector<Change>{{0, kSingingProgram / 16}}));
  EXPECT_EQ(r.report.melodyChannel, 3);
  EXPECT_EQ(r.report.sungSyllables, 3);
  EXPECT_EQ(describe(r.report.dropped), "");
}

TEST(MidiImport, LyricsInAFormatZeroFileFindTheirChannel) {
  // Channel 1's notes carry "la" at tick 0, a note without a syllable, then "oh"; channel 2
  // presses only at tick 0. The first note sounds before the text is read, so the text does
  // not wait for it.
  Track t;
  t.lyric(0, "la").on(0, 0, 60, 100).on(0, 1, 48, 100);
  t.off(96, 0, 60).on(0, 0, 62, 100);
  t.off(96, 0, 62).lyric(0, "oh").on(0, 0, 64, 100).off(96, 0, 64).off(0, 1, 48).end();
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "laa!!ow!");
  EXPECT_EQ(r.report.melodyChannel, 0);
  EXPECT_EQ(notes(r.model, 15), notes(r.model, 0));
}

TEST(MidiImport, WithNoFreeChannelMidiChannel16SingsItsOwnNotes) {
  std::vector<Track> tracks(16);
  for (int c = 0; c < 15; ++c) tracks[c].on(0, c, 50, 100).off(96, c, 50).end();
  tracks[15].program(0, 15, 30).controller(0, 15, 4, 10).controller(0, 15, 5, 70);
  tracks[15].lyric(0, "go").on(0, 15, 67, 100).off(96, 15, 67).end();
  const Imported r = importBytes(test::midiFile(1, 96, tracks));
  EXPECT_EQ(r.report.movedChannel16, -1);
  EXPECT_EQ(r.report.melodyChannel, 15);
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "gow!");
  EXPECT_EQ(notes(r.model, 15), (std::vector<Note>{{0, 67, 100}, {96, 67, 0}}));
  EXPECT_EQ(patches(r.model, 15), (std::vector<Change>{{0, 1}}));  // its own program 30
  // Controllers 4 and 5 would select another text and shift the formants.
  EXPECT_TRUE(r.model.channels[15].controllers[3].empty());
  EXPECT_TRUE(r.model.channels[15].controllers[4].empty());
  EXPECT_EQ(describe(r.report.dropped),
            "2 controller 4 and 5 events on channel 16 (they steer the speech)");
}

TEST(MidiImport, KaraokeTextEventsServeAsLyrics) {
  Track words, tune;
  words.text(0, "@KMIDI KARAOKE FILE").text(0, "@TBirthday");
  words.text(96, "Hap").text(96, "py").text(96, " birth").text(96, "day").end();
  tune.on(96, 0, 60, 100).on(96, 0, 62, 100).on(96, 0, 64, 100).on(96, 0, 65, 100);
  tune.off(96, 0, 65).end();
  const Imported r = importBytes(test::midiFile(1, 96, {words, tune}));
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "!hae!piy!ber!thdey!");
  EXPECT_EQ(describe(r.report.dropped), "2 text events");  // the headers
}

TEST(MidiImport, FastNotesSpeedTheReadingUpAndStayInStep) {
  // "we" on notes 24 ticks apart: 0.125 s (43 blocks) at 500000 µs a quarter, 0.0625 s
  // (21.5 blocks) once the tempo doubles at tick 96. w and iy take 8 + 7 steps: 47 blocks at
  // the usual 3 a step, 32 at 2, 17 at 1 (with 2 for reaching the wait).
  Track tempo, melody;
  tempo.tempo(0, 500000).tempo(96, 250000).end();
  for (int i = 0; i < 6; ++i) {
    melody.lyric(i == 0 ? 24 : 12, "we").on(0, 0, 60 + i, 100).off(12, 0, 60 + i);
  }
  melody.end(12);
  const Imported r = importBytes(test::midiFile(1, 96, {tempo, melody}));
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "!wiy!wiy!wiy!wiy!wiy!wiy!");
  // Controller 4 from 63 up sets the blocks per step: 2 from the first note, 1 from tick 96,
  // and back to 3 for the last note, which has all the time it needs.
  EXPECT_EQ(controller(r.model, 15, 4), (std::vector<Change>{{24, 65}, {96, 64}, {144, 66}}));

  // Played, every note-on finds its wait: the reading ends at the final one.
  std::vector<uint8_t> module;
  std::string error;
  ASSERT_TRUE(encode(r.model, module, error)) << error;
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, module)) << player->lastError;
  play(*player, 0);
  renderAll(*player, 44100);
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(*speech.textPos, 0);
  EXPECT_NE(speech.waitNoteOn, 0u);
}

TEST(MidiImport, NotesTooCloseTogetherShareOneWait) {
  // A second key pressed one tick (5.2 ms, under three blocks) after the first: the text could
  // not reach another wait in time, so the two presses release one.
  Track t;
  t.lyric(96, "go").on(0, 0, 60, 100).on(1, 0, 64, 100).off(95, 0, 60).off(0, 0, 64);
  t.lyric(0, "on").on(0, 0, 62, 100).off(96, 0, 62).end();
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "!gow!oh_n!");
  EXPECT_EQ(notes(r.model, 15).size(), 6u);  // both presses are still played
}

TEST(MidiImport, LyricsStopWhereTheSpeechTextIsFull) {
  Track t;
  for (int i = 0; i < 2500; ++i) t.lyric(i == 0 ? 96 : 0, "la").on(0, 0, 60, 100).off(48, 0, 60);
  t.end();
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  // "!" + "laa" + n − 1 times "!laa" + "!" is 4n + 1 bytes; a text may take 8182 (the speech
  // block's 8191 less its count, one offset and the text's terminating zero): 2045 syllables.
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0].size(), 4u * 2045 + 1);
  EXPECT_EQ(r.report.sungSyllables, 2045);
  EXPECT_EQ(r.report.dropped.lyricsPastText, 2500 - 2045);
}

TEST(MidiImport, LyricsWithoutAMelodyAreDropped) {
  Track t;
  t.lyric(0, "lost").lyric(10, "words").end(20);
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  EXPECT_TRUE(r.model.texts.empty());
  EXPECT_TRUE(r.model.channels[15].empty());
  EXPECT_EQ(describe(r.report.dropped), "2 lyric events with no melody to sing them");
}

TEST(MidiImport, BankFromJson) {
  std::string programs;
  for (int i = 0; i < 128; ++i) {
    if (i > 0) programs += ',';
    programs += std::to_string(i % 2);
  }
  const std::string patches = R"("patches": [{"parameters": {"osc1Level": 90}}, {"polyphony": 4}])";
  ImportBank bank;
  std::string error;
  ASSERT_TRUE(importBankFromJson(
      "{" + patches + R"(, "programs": [)" + programs + R"(], "percussion": 1})", bank, error))
      << error;
  EXPECT_EQ(bank.bank.patches.size(), 2u);
  EXPECT_EQ(bank.bank.programs.size(), 128u);
  EXPECT_EQ(bank.bank.programs[3], 1u);
  EXPECT_EQ(bank.percussion, 1u);
  EXPECT_EQ(bank.bank.patches[0].parameters[parameter("osc1Level")], 90);

  EXPECT_FALSE(
      importBankFromJson("{" + patches + R"(, "programs": [)" + programs + "]}", bank, error));
  EXPECT_EQ(error, "percussion: missing (the patch of MIDI channel 10)");
  EXPECT_FALSE(
      importBankFromJson("{" + patches + R"(, "programs": [0, 1], "percussion": 0})", bank, error));
  EXPECT_EQ(error, "programs: 2 entries; an import bank maps all 128 General MIDI programs");
  EXPECT_FALSE(importBankFromJson(
      "{" + patches + R"(, "programs": [)" + programs + R"(], "percussion": 2})", bank, error));
  EXPECT_EQ(error, "percussion: expected a patch index 0 … 1");

  ImportBank broken = testBank();
  broken.bank.programs[70] = 9;
  EXPECT_FALSE(checkImportBank(broken, error));
  EXPECT_EQ(error, "program 70 plays patch 9, but the bank has 9 patches");
}

TEST(MidiImport, ImportedSongOpensAndPlaysWithChannel16Singing) {
  const Imported r = importBytes(helloWorld());
  std::vector<uint8_t> module;
  std::string error;
  ASSERT_TRUE(encode(r.model, module, error)) << error;
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, module)) << player->lastError;
  // The last note-off at tick 480 of 96 ticks per quarter at 500000 µs: 2.5 s.
  EXPECT_EQ(lengthMs(*player), 2500);
  play(*player, 0);
  const float peak = renderAll(*player, 44100 * 3);
  EXPECT_GT(peak, 0.01f);
  // Every wait of the text was released by its note: reading has reached the final '!' and
  // waits there.
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(speech.textPos - speech.textStart,
            static_cast<std::ptrdiff_t>(r.model.texts[0].size()));
  EXPECT_NE(speech.waitNoteOn, 0u);
}

// Drums, bass, piano chords, a string pad and a sung melody, four bars at 120 beats a minute.
Bytes band() {
  constexpr uint32_t q = 480;  // ticks per quarter note
  Track tempo, drums, bass, piano, strings, lead;
  tempo.tempo(0, 500000).end();
  for (int beat = 0; beat < 16; ++beat) {
    drums.on(beat == 0 ? 0 : q - 60, 9, beat % 2 == 0 ? 36 : 38, 110).on(0, 9, 42, 80);
    drums.off(60, 9, beat % 2 == 0 ? 36 : 38).off(0, 9, 42);
  }
  drums.end();
  const int roots[] = {45, 41, 48, 43};
  bass.program(0, 1, 33);
  piano.program(0, 2, 0);
  strings.program(0, 3, 48).controller(0, 3, 7, 80);
  for (int bar = 0; bar < 4; ++bar) {
    for (int beat = 0; beat < 4; ++beat) {
      bass.on(bar + beat == 0 ? 0 : 80, 1, roots[bar], 100).off(400, 1, roots[bar]);
    }
    const int chord[] = {roots[bar] + 12, roots[bar] + 16, roots[bar] + 19};
    for (const int k : chord) piano.on(0, 2, k, 80).on(0, 3, k + 12, 70);
    piano.off(4 * q, 2, chord[0]).off(0, 2, chord[1]).off(0, 2, chord[2]);
    piano.off(0, 3, chord[0] + 12).off(0, 3, chord[1] + 12).off(0, 3, chord[2] + 12);
  }
  bass.end();
  piano.end();
  strings.end();
  const char* words[] = {"Twin-", "kle ", "twin-", "kle ", "lit-", "tle ", "star"};
  const int melody[] = {72, 72, 79, 79, 81, 81, 79};
  lead.program(0, 4, 73);
  for (int i = 0; i < 7; ++i) {
    lead.lyric(i == 0 ? 4 * q : 30, words[i]).on(0, 4, melody[i], 100).off(q - 30, 4, melody[i]);
  }
  lead.end();
  return test::midiFile(1, q, {tempo, drums, bass, piano, strings, lead});
}

TEST(MidiImport, WithTheBuiltInBankASongPlaysBelowFullScale) {
  ImportBank bank;
  std::string error;
  ASSERT_TRUE(builtInImportBank(bank, error)) << error;
  const Bytes bytes = band();
  MidiFile file;
  ASSERT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  ModuleModel model;
  ImportReport report;
  ASSERT_TRUE(importMidi(file, bank, model, report, error)) << error;
  EXPECT_EQ(report.sungSyllables, 7);
  std::vector<uint8_t> module;
  ASSERT_TRUE(encode(model, module, error)) << error;
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, module)) << player->lastError;
  play(*player, 0);
  const float peak = renderAll(*player, 44100 * 9);
  // Five instruments and a voice at once: loud, but the master limiter keeps each side below
  // about 0.74.
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.76f);
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(*speech.textPos, 0);  // every syllable was reached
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
}  // namespace qlt::tool
