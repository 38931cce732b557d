// The import bank: read from JSON and checked, and the built-in one playing a band below full
// scale.
#include "authoring/import_bank.h"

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

// Builds the programs list as "0,1,0,1,…" with 128 entries, so odd programs play patch 1; program
// 3 gives 3 % 2 = 1, which the checks below expect.
TEST(ImportBank, BankFromJson) {
  std::string programs;
  for (int i = 0; i < 128; ++i) {
    if (i > 0) programs += ',';
    programs += std::to_string(i % 2);
  }
  // Two patches make 0 and 1 the only valid patch indices, which the percussion and range checks
  // below depend on.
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

  // The same text without the "percussion" key must be rejected, and the message names the missing
  // key.
  EXPECT_FALSE(
      importBankFromJson("{" + patches + R"(, "programs": [)" + programs + "]}", bank, error));
  EXPECT_EQ(error, "percussion: missing (the patch of MIDI channel 10)");
  // Two program entries instead of 128 fail even though both are valid patch indices.
  EXPECT_FALSE(
      importBankFromJson("{" + patches + R"(, "programs": [0, 1], "percussion": 0})", bank, error));
  EXPECT_EQ(error, "programs: 2 entries; an import bank maps all 128 General MIDI programs");
  // Percussion 2 is out of range because the JSON defines only patches 0 and 1.
  EXPECT_FALSE(importBankFromJson(
      "{" + patches + R"(, "programs": [)" + programs + R"(], "percussion": 2})", bank, error));
  EXPECT_EQ(error, "percussion: expected a patch index 0 … 1");

  // checkImportBank is called directly on a struct, without the JSON reader; testBank has nine
  // patches (0 … 8), so program 70 pointing at patch 9 is one past the end.
  ImportBank broken = testBank();
  broken.bank.programs[70] = 9;
  EXPECT_FALSE(checkImportBank(broken, error));
  EXPECT_EQ(error, "program 70 plays patch 9, but the bank has 9 patches");
}

// Drums, bass, piano chords, a string pad and a sung melody, four bars at 120 beats a minute.
Bytes band() {
  // Each beat below spans q ticks; a bar is 4 * q.
  constexpr uint32_t q = 480;  // ticks per quarter note
  Track tempo, drums, bass, piano, strings, lead;
  // 500000 microseconds per quarter note gives 120 beats a minute, so the four bars last 8
  // seconds.
  tempo.tempo(0, 500000).end();
  for (int beat = 0; beat < 16; ++beat) {
    // The channel index 9 is MIDI channel 10, the percussion channel: kick (36) on even beats and
    // snare (38) on odd ones, each with a hi-hat (42). After the first beat, the delta is q - 60
    // because the offs below already used 60 ticks, so onsets stay q apart.
    drums.on(beat == 0 ? 0 : q - 60, 9, beat % 2 == 0 ? 36 : 38, 110).on(0, 9, 42, 80);
    drums.off(60, 9, beat % 2 == 0 ? 36 : 38).off(0, 9, 42);
  }
  drums.end();
  const int roots[] = {45, 41, 48, 43};
  bass.program(0, 1, 33);
  piano.program(0, 2, 0);
  // The strings track carries only the program and controller 7 (channel volume) on channel index
  // 3; its notes are written into the piano track.
  strings.program(0, 3, 48).controller(0, 3, 7, 80);
  for (int bar = 0; bar < 4; ++bar) {
    for (int beat = 0; beat < 4; ++beat) {
      // Each bass note lasts 400 ticks and the next one starts 80 ticks later, so onsets are 480 =
      // q apart; only the first note of the song starts at delta 0.
      bass.on(bar + beat == 0 ? 0 : 80, 1, roots[bar], 100).off(400, 1, roots[bar]);
    }
    // The triad is the bar's root an octave up plus 4 and 7 semitones; for root 45 this gives 57,
    // 61 and 64.
    const int chord[] = {roots[bar] + 12, roots[bar] + 16, roots[bar] + 19};
    // Every chord note also starts on channel index 3, an octave higher, for the string pad.
    for (const int k : chord) piano.on(0, 2, k, 80).on(0, 3, k + 12, 70);
    // The first off comes after a whole bar (4 * q); the rest follow at the same tick.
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
    // The first lyric waits a bar (4 * q), so the melody starts in bar 2. Each note lasts q - 30
    // ticks and the next lyric follows 30 ticks later, so syllables land q apart and each lyric
    // sits at its note-on's tick.
    lead.lyric(i == 0 ? 4 * q : 30, words[i]).on(0, 4, melody[i], 100).off(q - 30, 4, melody[i]);
  }
  lead.end();
  // Format 1 places each part in its own track, and the tempo map goes in the first track.
  return test::midiFile(1, q, {tempo, drums, bass, piano, strings, lead});
}

TEST(ImportBank, WithTheBuiltInBankASongPlaysBelowFullScale) {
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
  // Nine seconds of frames cover the 8-second song plus time for the last releases to decay.
  const float peak = renderAll(*player, kOutputSampleRate * 9);
  // Five instruments and a voice at once: loud, but the master limiter keeps each side below
  // about 0.74.
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.76f);
  const SpeechSynth& speech = player->synth.speech;
  ASSERT_NE(speech.textPos, nullptr);
  EXPECT_EQ(*speech.textPos, 0);  // every syllable was reached
}

}  // namespace
}  // namespace qlt::authoring
