// Lyrics sung by channel 16 through the MIDI import: which channel's melody carries them, the
// waits and reading speeds that keep each syllable on its note, and what is left unsung.
#include "authoring/singing_placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "authoring/midi_file.h"
#include "authoring/midi_import.h"
#include "authoring/module_encoder.h"
#include "authoring/parameter_names.h"
#include "player/module_player.h"
#include "synth/constants.h"
#include "tests/authoring/import_fixture.h"
#include "tests/support/midi_writer.h"

namespace qlt::authoring {
namespace {

using test::Bytes;
using test::Track;

TEST(SingingPlacement, LyricsAreSungOnTheMelodyByChannel16) {
  const Imported r = importBytes(helloWorld());
  const ModuleModel& m = r.model;
  // "hello" is h eh l ow, "world" w ao r l d. The first note is not at tick 0, so the text
  // waits for it; each syllable's closing consonants come with the next note, the last ones
  // at the last note-off.
  ASSERT_EQ(m.texts.size(), 1u);
  EXPECT_EQ(m.texts[0], "!heh!low!wao_rld!");
  // A copy of the melody; channel 4 still plays it.
  EXPECT_EQ(notes(m, kSpeechChannel), notes(m, 3));
  EXPECT_EQ(notes(m, kSpeechChannel).size(), 6u);
  EXPECT_EQ(patches(m, kSpeechChannel), (std::vector<Change>{{0, kSingingProgram / 16}}));
  EXPECT_EQ(r.report.melodyChannel, 3);
  EXPECT_EQ(r.report.sungSyllables, 3);
  EXPECT_EQ(describe(r.report.dropped), "");
}

TEST(SingingPlacement, LyricsInAFormatZeroFileFindTheirChannel) {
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
  EXPECT_EQ(notes(r.model, kSpeechChannel), notes(r.model, 0));
}

TEST(SingingPlacement, WithNoFreeChannelMidiChannel16SingsItsOwnNotes) {
  std::vector<Track> tracks(kChannelCount);
  for (int c = 0; c < kSpeechChannel; ++c) tracks[c].on(0, c, 50, 100).off(96, c, 50).end();
  tracks[kSpeechChannel]
      .program(0, kSpeechChannel, 30)
      .controller(0, kSpeechChannel, 4, 10)
      .controller(0, kSpeechChannel, 5, 70);
  tracks[kSpeechChannel]
      .lyric(0, "go")
      .on(0, kSpeechChannel, 67, 100)
      .off(96, kSpeechChannel, 67)
      .end();
  const Imported r = importBytes(test::midiFile(1, 96, tracks));
  EXPECT_EQ(r.report.movedChannel16, -1);
  EXPECT_EQ(r.report.melodyChannel, kSpeechChannel);
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "gow!");
  EXPECT_EQ(notes(r.model, kSpeechChannel), (std::vector<Note>{{0, 67, 100}, {96, 67, 0}}));
  EXPECT_EQ(patches(r.model, kSpeechChannel), (std::vector<Change>{{0, 1}}));  // its own program 30
  // Controllers 4 and 5 would select another text and shift the formants.
  EXPECT_TRUE(r.model.channels[kSpeechChannel].controllers[3].empty());
  EXPECT_TRUE(r.model.channels[kSpeechChannel].controllers[4].empty());
  EXPECT_EQ(describe(r.report.dropped),
            "2 controller 4 and 5 events on channel 16 (they steer the speech)");
}

TEST(SingingPlacement, KaraokeTextEventsServeAsLyrics) {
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

TEST(SingingPlacement, FastNotesSpeedTheReadingUpAndStayInStep) {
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
  EXPECT_EQ(controller(r.model, kSpeechChannel, 4),
            (std::vector<Change>{{24, 65}, {96, 64}, {144, 66}}));

  // Played, every note-on finds its wait: the reading ends at the final one.
  std::vector<uint8_t> module;
  std::string error;
  ASSERT_TRUE(encode(r.model, module, error)) << error;
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, module)) << player->lastError;
  play(*player, 0);
  renderAll(*player, kOutputSampleRate);
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(*speech.textPos, 0);
  EXPECT_NE(speech.waitNoteOn, 0u);
}

TEST(SingingPlacement, NotesTooCloseTogetherShareOneWait) {
  // A second key pressed one tick (5.2 ms, under three blocks) after the first: the text could
  // not reach another wait in time, so the two presses release one.
  Track t;
  t.lyric(96, "go").on(0, 0, 60, 100).on(1, 0, 64, 100).off(95, 0, 60).off(0, 0, 64);
  t.lyric(0, "on").on(0, 0, 62, 100).off(96, 0, 62).end();
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  ASSERT_EQ(r.model.texts.size(), 1u);
  EXPECT_EQ(r.model.texts[0], "!gow!oh_n!");
  EXPECT_EQ(notes(r.model, kSpeechChannel).size(), 6u);  // both presses are still played
}

TEST(SingingPlacement, LyricsStopWhereTheSpeechTextIsFull) {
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

TEST(SingingPlacement, LyricsWithoutAMelodyAreDropped) {
  Track t;
  t.lyric(0, "lost").lyric(10, "words").end(20);
  const Imported r = importBytes(test::midiFile(0, 96, {t}));
  EXPECT_TRUE(r.model.texts.empty());
  EXPECT_TRUE(r.model.channels[kSpeechChannel].empty());
  EXPECT_EQ(describe(r.report.dropped), "2 lyric events with no melody to sing them");
}

TEST(SingingPlacement, ImportedSongOpensAndPlaysWithChannel16Singing) {
  const Imported r = importBytes(helloWorld());
  std::vector<uint8_t> module;
  std::string error;
  ASSERT_TRUE(encode(r.model, module, error)) << error;
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, module)) << player->lastError;
  // The last note-off at tick 480 of 96 ticks per quarter at 500000 µs: 2.5 s.
  EXPECT_EQ(lengthMs(*player), 2500);
  play(*player, 0);
  const float peak = renderAll(*player, kOutputSampleRate * 3);
  EXPECT_GT(peak, 0.01f);
  // Every wait of the text was released by its note: reading has reached the final '!' and
  // waits there.
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(speech.textPos - speech.textStart,
            static_cast<std::ptrdiff_t>(r.model.texts[0].size()));
  EXPECT_NE(speech.waitNoteOn, 0u);
}

}  // namespace
}  // namespace qlt::authoring
