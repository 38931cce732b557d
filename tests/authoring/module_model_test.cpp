// The module model and its byte form: what the encoder writes is what the player reads, the
// decoder gives back the model and the bytes, and what a module cannot hold is refused with its
// reason.
#include "authoring/module_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/module_decoder.h"
#include "authoring/module_encoder.h"
#include "player/module_format.h"
#include "synth/constants.h"
#include "synth/little_endian.h"
#include "synth/parameter_layout.h"
#include "tests/authoring/module_fixture.h"

namespace qlt::authoring {
namespace {

// The fixture's model is encoded and read back by the player's own parse, so each expectation
// checks a field as the player finds it: 480 ticks a quarter, last tick 20000, three tempo events,
// twenty notes on channel index 3 and none on index 1, 22 global bytes and five texts.
TEST(ModuleModel, EncodesWhatThePlayerReads) {
  const ModuleModel m = richModel();
  const std::vector<uint8_t> bytes = encoded(m);
  ModuleDescription d{};
  std::string error;
  ASSERT_TRUE(parse(bytes.data(), bytes.size(), d, error)) << error;
  EXPECT_EQ(d.timeDivision, 480);
  EXPECT_EQ(d.lastTick, 20000);
  EXPECT_EQ(d.tempo.count, 3);
  EXPECT_EQ(d.channels[3].streams[kNoteStream].count, 20);
  EXPECT_EQ(d.channels[1].streams[kNoteStream].count, 0);
  EXPECT_EQ(d.globalsSize, 22);
  EXPECT_EQ(d.textCount, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.speechTexts[0]), "hel3lou wer2ld");
  // The bank: a map of four programs (4 bytes each), then patch a with its three modulation
  // entries and patch b with none.
  constexpr int kMap = 4 * 4;
  // Patch a runs up to its modulation entries and holds three of them; patch b ends where its
  // entries would begin.
  constexpr int kPatchA = PatchLayout::kModulationEntries + 3 * PatchLayout::kModulationEntrySize;
  constexpr int kPatchB = PatchLayout::kModulationEntries;
  const uint8_t* bank = bytes.data() + d.patchBankStart;
  // Each map slot is a byte offset from the bank's start. Program 0 points past the map and patch
  // a, at patch b. Program 1 points at patch a, right after the 16-byte map, and program 3 points
  // at patch b again.
  EXPECT_EQ(readI32(bank), kMap + kPatchA);
  EXPECT_EQ(readI32(bank + 4), kMap);
  EXPECT_EQ(readI32(bank + 12), kMap + kPatchA);
  EXPECT_EQ(d.patchBankSize, kMap + kPatchA + kPatchB);
  // osc1Level, parameter 7 of patch a, and the patch's entry count.
  EXPECT_EQ(bank[kMap + VoiceParams::kOsc1 + OscillatorParams::kLevel], 21);
  EXPECT_EQ(bank[kMap + PatchLayout::kModulationCount], 3);
}

// Decoding must leave no notes and re-encode to the very same bytes. The checks then show what
// survives the round trip: the largest three-byte tick (16777215) on the speech channel, a
// pitch-bend value, and the program map {1, 0, 0, 1} matching the offsets above.
TEST(ModuleModel, DecodeGivesBackTheModelAndTheBytes) {
  const ModuleModel m = richModel();
  const std::vector<uint8_t> bytes = encoded(m);
  ModuleModel back;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(decode(bytes.data(), bytes.size(), back, notes, error)) << error;
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(encoded(back), bytes);
  EXPECT_EQ(back.channels[kSpeechChannel].notes.back().tick, 16777215);
  EXPECT_EQ(back.channels[0].pitchBends[2].values[1], 200);
  ASSERT_TRUE(back.bank.has_value());
  EXPECT_EQ(back.bank->programs, (std::vector<uint32_t>{1, 0, 0, 1}));
  EXPECT_EQ(back.texts, m.texts);
}

TEST(ModuleModel, EncodeRefusesWhatAModuleCannotHold) {
  struct Case {
    const char* what;
    void (*change)(ModuleModel&);
    const char* error;
  };
  // Each case starts from a default model and changes one thing. For the long text, a 4-byte
  // count, one 4-byte offset, 8200 letters and a terminating zero give 8209.
  const Case cases[] = {
      {"a delta too long",
       [](ModuleModel& m) {
         // 16777216 is one more than three delta bytes can hold.
         m.channels[4].notes = {{0, {}}, {16777216, {}}};
       },
       "channel 4 notes: event 1 lies 16777216 ticks after the previous one"},
      {"events out of order",
       [](ModuleModel& m) {
         m.tempo = {{5}, {2}};
       },
       "tempo: event 1 at tick 2 comes before the previous one"},
      {"a program without a patch",
       [](ModuleModel& m) {
         // One patch and two programs: program 1 names patch index 1, past the bank's only patch.
         m.bank = Bank{{Patch{}}, {0, 1}};
       },
       "program 1 plays patch 1, but the bank has 1 patches"},
      {"texts beyond the speech block's limit",
       [](ModuleModel& m) { m.texts = {std::string(8200, 'a')}; },
       "the speech texts take 8209 bytes (at most 8191)"},
      {"a patch no program plays",
       [](ModuleModel& m) {
         m.bank = Bank{{Patch{}, Patch{}}, {1}};
       },
       "no program plays patch 0"},
      {"a time division the player refuses", [](ModuleModel& m) { m.timeDivision = 0; },
       "the module would not open: "},
      {"a raw speech block shorter than its size",
       [](ModuleModel& m) {
         m.rawSpeech = RawSpeech{100, {}};
       },
       "the module would not open: speech block runs past the end of the file"},
  };
  for (const Case& c : cases) {
    ModuleModel m;
    c.change(m);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(encode(m, bytes, error)) << c.what;
    // rfind from position 0 is a prefix match, so cases ending in "would not open: " accept
    // whatever reason the parser adds.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << "\n  gave: " << error;
  }
}

}  // namespace
}  // namespace qlt::authoring
