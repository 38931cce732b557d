// The module's JSON form: round trips through dump and build, modules laid out by other
// programs, and errors.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "authoring/module_decoder.h"
#include "authoring/module_encoder.h"
#include "authoring/module_json_reader.h"
#include "authoring/module_json_writer.h"
#include "authoring/module_model.h"
#include "player/module_format.h"
#include "synth/parameter_layout.h"
#include "tests/authoring/module_fixture.h"
#include "tests/support/module_builder.h"

namespace qlt::authoring {
namespace {

TEST(ModuleJson, BuildOfDumpGivesBackTheBytes) {
  const std::vector<uint8_t> bytes = encoded(richModel());
  ModuleModel decoded;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(decode(bytes.data(), bytes.size(), decoded, notes, error)) << error;
  const std::string text = toJsonText(decoded);
  // Names where the synthesizer has them, numbers where it has none.
  EXPECT_NE(text.find("\"destination\": \"osc1Level\""), std::string::npos);
  EXPECT_NE(text.find("\"source\": 200"), std::string::npos);
  EXPECT_NE(text.find("\"reverbDamping\": 11"), std::string::npos);
  EXPECT_NE(text.find("caf\\u00e9 \\u0001!_"), std::string::npos);
  ModuleModel rebuilt;
  ASSERT_TRUE(fromJsonText(text, rebuilt, error)) << error;
  EXPECT_EQ(encoded(rebuilt), bytes);
}

// Modules laid out otherwise come back byte for byte too, with their odd blocks kept raw and
// named.
TEST(ModuleJson, ForeignLayoutsAreKeptRawAndNamed) {
  test::ModuleBuilder b;
  b.note(0, 0, 60, 100).note(0, 10, 60, 0).controller(0, 3, 5, 9);
  b.lastTick = 10;
  const std::vector<uint8_t> base = b.build();
  ModuleDescription d{};
  std::string error;
  ASSERT_TRUE(parse(base.data(), base.size(), d, error)) << error;
  const size_t globalsField = d.globalsStart - 4;

  // After the channels: a 10-byte global block; a bank whose two programs share one patch
  // that lies after a gap; a speech block whose one text has a gap before it; and 3 bytes more.
  std::vector<uint8_t> odd(base.begin(), base.begin() + static_cast<ptrdiff_t>(globalsField));
  test::putInt32(odd, 10);
  for (int i = 0; i < 10; ++i) odd.push_back(static_cast<uint8_t>(i));
  // Two programs' offsets and a gap of four bytes, then the patch without modulation entries.
  constexpr int32_t kPatchStart = 12;
  std::vector<uint8_t> bank;
  test::putInt32(bank, kPatchStart);
  test::putInt32(bank, kPatchStart);
  test::putInt32(bank, 0);  // the gap
  bank.resize(bank.size() + PatchLayout::kModulationEntries, 7);
  bank[kPatchStart + PatchLayout::kModulationCount] = 0;
  test::putInt32(odd, static_cast<int32_t>(bank.size()));
  odd.insert(odd.end(), bank.begin(), bank.end());
  std::vector<uint8_t> speech;
  test::putInt32(speech, 1);
  test::putInt32(speech, 10);
  speech.insert(speech.end(), {0, 0, 'a', 'h', 0});
  test::putInt32(odd, static_cast<int32_t>(speech.size()));
  odd.insert(odd.end(), speech.begin(), speech.end());
  odd.insert(odd.end(), {1, 2, 3});

  ModuleModel m;
  std::vector<std::string> notes;
  ASSERT_TRUE(decode(odd.data(), odd.size(), m, notes, error)) << error;
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_NE(notes[0].find("global block is 10 bytes"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("patch bank"), std::string::npos) << notes[1];
  EXPECT_NE(notes[2].find("speech block"), std::string::npos) << notes[2];
  EXPECT_NE(notes[3].find("3 bytes follow"), std::string::npos) << notes[3];
  ModuleModel rebuilt;
  ASSERT_TRUE(fromJsonText(toJsonText(m), rebuilt, error)) << error;
  EXPECT_EQ(encoded(rebuilt), odd);

  // A speech size that holds no texts, with bytes after it.
  std::vector<uint8_t> big(base.begin(), base.end() - 4);
  test::putInt32(big, 9000);
  big.insert(big.end(), {9, 9});
  ASSERT_TRUE(decode(big.data(), big.size(), m, notes, error)) << error;
  ASSERT_TRUE(fromJsonText(toJsonText(m), rebuilt, error)) << error;
  EXPECT_EQ(encoded(rebuilt), big);
}

// Modules the player accepts whose values lie far from the usual ones come back byte for byte.
TEST(ModuleJson, UnusualButValidModulesComeBack) {
  struct Case {
    const char* what;
    void (*change)(ModuleModel&);
  };
  const Case cases[] = {
      {"a negative time division", [](ModuleModel& m) { m.timeDivision = -96; }},
      {"ticks beyond 2^40",
       [](ModuleModel& m) {
         for (int i = 0; i < 70000; ++i)
           m.channels[2].notes.push_back({int64_t{i} * 16777215, {60, 1}});
       }},
      {"a map of 5000 programs",
       [](ModuleModel& m) {
         m.bank = Bank{{Patch{}}, std::vector<uint32_t>(5000, 0)};
       }},
  };
  for (const Case& c : cases) {
    ModuleModel m;
    c.change(m);
    const std::vector<uint8_t> bytes = encoded(m);
    ModuleModel decoded, rebuilt;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(decode(bytes.data(), bytes.size(), decoded, notes, error))
        << c.what << ": " << error;
    EXPECT_TRUE(notes.empty()) << c.what;
    ASSERT_TRUE(fromJsonText(toJsonText(decoded), rebuilt, error)) << c.what << ": " << error;
    EXPECT_EQ(encoded(rebuilt), bytes) << c.what;
  }
}

// The module's bytes after a JSON round trip (dump, then build), or why build refused them.
std::string roundTrip(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& rebuilt) {
  ModuleModel decoded, back;
  std::vector<std::string> notes;
  std::string error;
  if (!decode(bytes.data(), bytes.size(), decoded, notes, error)) return "decode: " + error;
  if (!fromJsonText(toJsonText(decoded), back, error)) return "build: " + error;
  if (!encode(back, rebuilt, error)) return "encode: " + error;
  return "";
}

// Whatever the player opens, dump gives JSON that build turns back into the same bytes: here
// banks whose map sends programs to other patches, leaving some unplayed, and modules with
// bytes changed at random.
TEST(ModuleJson, EveryModuleThePlayerOpensComesBack) {
  const std::vector<uint8_t> base = encoded(richModel());
  ModuleDescription d{};
  std::string error;
  ASSERT_TRUE(parse(base.data(), base.size(), d, error)) << error;
  // The rich model's map has four programs, then patch a at 16 and patch b at 115.
  const uint32_t starts[] = {16, 115, 17, 0};
  int cases = 0;
  for (const uint32_t first : starts) {
    for (const uint32_t rest : starts) {
      std::vector<uint8_t> bytes = base;
      for (int program = 0; program < 4; ++program) {
        const uint32_t value = program == 0 ? first : rest;
        for (int i = 0; i < 4; ++i) {
          bytes[d.patchBankStart + 4 * program + i] = static_cast<uint8_t>(value >> (8 * i));
        }
      }
      std::vector<uint8_t> rebuilt;
      EXPECT_EQ(roundTrip(bytes, rebuilt), "") << first << " " << rest;
      EXPECT_EQ(rebuilt, bytes) << first << " " << rest;
      ++cases;
    }
  }
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> bytes = base;
    for (int k = 1 + round % 3; k > 0; --k)
      bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
    ModuleDescription opened{};
    if (!parse(bytes.data(), bytes.size(), opened, error)) continue;
    std::vector<uint8_t> rebuilt;
    EXPECT_EQ(roundTrip(bytes, rebuilt), "") << "round " << round;
    EXPECT_EQ(rebuilt, bytes) << "round " << round;
    ++cases;
  }
  EXPECT_GT(cases, 150) << cases;
}

// A patch no program plays comes out of dump marked, and build keeps it only so marked.
TEST(ModuleJson, APatchNoProgramPlaysIsKeptMarked) {
  Patch a, b, c;
  b.parameters[VoiceParams::kOsc1 + OscillatorParams::kFineTune] = 55;
  c.polyphony = 3;
  ModuleModel m;
  m.channels[0].notes = {{0, {60, 100}}};
  m.bank = Bank{{a, b, c}, {0, 2, 0}};  // patch 1 unplayed
  const std::vector<uint8_t> bytes = encoded(m);
  ModuleModel decoded;
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(decode(bytes.data(), bytes.size(), decoded, notes, error)) << error;
  EXPECT_TRUE(notes.empty());
  const std::string text = toJsonText(decoded);
  const size_t marker = text.find("\"unplayed\": true");
  ASSERT_NE(marker, std::string::npos) << text;
  EXPECT_EQ(text.find("\"unplayed\"", marker + 1), std::string::npos) << "one patch is unplayed";
  ModuleModel rebuilt;
  ASSERT_TRUE(fromJsonText(text, rebuilt, error)) << error;
  EXPECT_EQ(encoded(rebuilt), bytes);

  // Without the marker, or with a marker that is not true, build names the patch.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"bank": {"patches": [{}, {}], "programs": [0]}})",
       "bank.patches[1]: no program plays this patch; mark it \"unplayed\": true to keep it"},
      {R"({"bank": {"patches": [{}, {"unplayed": 1}], "programs": [0]}})",
       "bank.patches[1].unplayed: expected true or false"},
  };
  for (const auto& bad : cases) {
    EXPECT_FALSE(fromJsonText(bad.json, rebuilt, error)) << bad.json;
    EXPECT_EQ(error, bad.error);
  }
  // A marked patch a program plays is simply played; an unplayed first patch cannot be kept,
  // as its start is where the program map ends.
  ASSERT_TRUE(fromJsonText(R"({"bank": {"patches": [{"unplayed": true}, {"unplayed": true}],
                                         "programs": [0, 1]}})",
                           rebuilt, error))
      << error;
  EXPECT_EQ(rebuilt.bank->programs, (std::vector<uint32_t>{0, 1}));
  ASSERT_TRUE(fromJsonText(R"({"bank": {"patches": [{"unplayed": true}, {}], "programs": [1]}})",
                           rebuilt, error))
      << error;
  std::vector<uint8_t> refused;
  EXPECT_FALSE(encode(rebuilt, refused, error));
  EXPECT_EQ(error, "no program plays patch 0, whose start marks where the program map ends");
}

TEST(ModuleJson, ErrorsNameTheirPlace) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"tempo": [{"tick": 5}, {"tick": 4}]})",
       "tempo[1].tick: tick 4 comes before the previous tempo event's"},
      {R"({"channels": [{"channel": 16}]})", "channels[0].channel: 16 is out of range 0 … 15"},
      {R"({"channels": [{"channel": 2, "notes": [[0, 60, 300]]}]})",
       "channels[0].notes[0][2]: 300 is out of range 0 … 255"},
      {R"({"channels": [{"channel": 2, "notes": [[5, 60, 1], [4, 60, 0]]}]})",
       "channels[0].notes[1][0]: tick 4 comes before the previous event's 5"},
      {R"({"channels": [{"channel": 2, "notes": [[5, 60]]}]})",
       "channels[0].notes[0]: expected [tick, value, value]"},
      {R"({"channels": [{"channel": 1, "programs": [[0, 3]]}]})",
       "channels[0]: channel 1 has events but no notes"},
      {R"({"channels": [{"channel": 1, "notes": [[0, 1, 1]]}, {"channel": 1}]})",
       "channels[1].channel: channel 1 appears twice"},
      {R"({"channels": [{"channel": 1, "notes": [], "controllers": {"8": []}}]})",
       "channels[0].controllers.8: unknown field"},
      {R"({"globals": {"reverbSize": 3}})", "globals.reverbSize: unknown global parameter"},
      {R"({"bank": {"patches": [{"parameters": {"osc4Level": 1}}]}})",
       "bank.patches[0].parameters.osc4Level: unknown parameter"},
      {R"({"bank": {"patches": [{"modulation": [{"source": "Env3", "amount": 1, "destination": 0}]}]}})",
       "bank.patches[0].modulation[0].source: unknown source \"Env3\""},
      {R"({"bank": {"patches": [{"modulation": [{"source": 0, "destination": 0}]}]}})",
       "bank.patches[0].modulation[0]: the amount is missing"},
      {R"({"bank": {"patches": [{}], "programs": [0, 1]}})",
       "bank.programs[1]: 1 is out of range 0 … 0"},
      {R"({"texts": ["ok", "\u0100"]})", "texts[1]: character at byte 0 is not a byte 1 … 255"},
      {R"({"texts": ["\u20ac"]})", "texts[0]: character at byte 0 is beyond U+00FF"},
      {R"({"globals": "0g"})", "globals: not a hexadecimal digit at position 1"},
      {R"({"timeDivision": 1e400})", "number overflow parsing '1e400'"},
      {R"({"timeDivision": "96"})", "timeDivision: expected a whole number, found a string"},
      {R"({"a\nb": 1})", "\"a\\nb\": unknown field"},
      {R"({"lastTick": 1.5})", "lastTick: expected a whole number, found 1.5"},
      {R"({"qltModule": 2})", "qltModule: 2 is out of range 1 … 1"},
      {R"({"tempos": []})", "tempos: unknown field"},
      {R"([1, 2])", "the top level: expected an object, found a list"},
      {"{\n  \"lastTick\": 3,\n  \"tempo\": [}\n", "line 3, column 13: syntax error"},
  };
  for (const Case& c : cases) {
    ModuleModel m;
    std::string error;
    EXPECT_FALSE(fromJsonText(c.json, m, error)) << c.json;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.json << "\n  gave: " << error;
  }
  // Bytes after the last block: as many as a module's largest block, and no more.
  ModuleModel kept;
  std::string trailingError;
  const std::string most = R"({"trailing": ")" + std::string(2 * 1048576, 'a') + "\"}";
  ASSERT_TRUE(fromJsonText(most, kept, trailingError)) << trailingError;
  EXPECT_EQ(kept.trailing, std::vector<uint8_t>(1048576, 0xAA));
  const std::string more = R"({"trailing": ")" + std::string(2 * 1048577, 'a') + "\"}";
  EXPECT_FALSE(fromJsonText(more, kept, trailingError));
  EXPECT_EQ(trailingError, "trailing: more than 1048576 bytes");

  // A list nested far deeper than any module needs, where a number belongs: a short message,
  // not a crash.
  std::string deep =
      R"({"timeDivision": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  ModuleModel m;
  std::string error;
  EXPECT_FALSE(fromJsonText(deep, m, error));
  EXPECT_EQ(error, "timeDivision: expected a whole number, found a list");
}

}  // namespace
}  // namespace qlt::authoring
