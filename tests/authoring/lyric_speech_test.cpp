// Lyrics to speech text: spelling to phonemes, syllables joined into words, the names written
// so that the speech synthesizer reads them back, and the waits that keep syllables on notes.
#include "authoring/lyric_speech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qlt::authoring {
namespace {

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ' ';
    out += n;
  }
  return out;
}

TEST(LyricSpeech, SpellsCommonWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"hello", "h eh l ow"},   {"light", "l ay t"},    {"time", "t ay m"},
      {"names", "n ey m z"},    {"cake", "k ey k"},     {"these", "dh iy z"},
      {"think", "th ih ng k"},  {"sing", "s ih ng"},    {"happy", "h ae p iy"},
      {"my", "m ay"},           {"city", "s ih t iy"},  {"car", "k aa r"},
      {"bird", "b er d"},       {"church", "ch er ch"}, {"queen", "k w iy n"},
      {"phone", "f ow n"},      {"box", "b oh k s"},    {"knee", "n iy"},
      {"judge", "j ah j"},      {"rain", "r ey n"},     {"moon", "m uw n"},
      {"boy", "b oy"},          {"go", "g ow"},         {"me", "m iy"},
      {"dreams", "d r iy m z"}, {"the", "dh ax"},       {"you", "y uw"},
  };
  for (const auto& [word, expected] : cases) {
    std::vector<std::string_view> names;
    for (const LetterPhoneme& p : wordPhonemes(word)) names.push_back(p.name);
    EXPECT_EQ(joined(names), expected) << word;
  }
}

TEST(LyricSpeech, SyllablesShareTheirWordsPhonemes) {
  struct Case {
    WordJoins joins;
    std::vector<std::string> syllables;
    std::vector<std::string> expected;
  };
  const WordJoins hyphens = WordJoins::Hyphens, adjacency = WordJoins::Adjacency;
  const Case cases[] = {
      {hyphens, {"Hap-", "py ", "birth-", "day"}, {"h ae p", "iy", "b er th", "d ey"}},
      {adjacency, {"Hap-", "py ", "birth-", "day"}, {"h ae p", "iy", "b er th", "d ey"}},
      // Lyric events: without a hyphen every syllable is a word ("la" and "oh", not "laoh").
      {hyphens, {"la", "oh"}, {"l aa", "ow"}},
      {hyphens, {"Hel", "-lo"}, {"h eh l", "ow"}},
      {hyphens, {"Twin- ", "kle "}, {"t w ih ng", "k l"}},
      // Karaoke text: a word goes on until a syllable starts with a space or a slash.
      {adjacency, {"Hel", "lo", " world"}, {"h eh l", "ow", "w ao r l d"}},
      {adjacency, {"/Twin", "kle"}, {"t w ih ng", "k l"}},
      // Marks and digits are not spoken; two words in one syllable.
      {hyphens, {"Oh, 1 time!", "", "\\-sing"}, {"ow t ay m", "", "s ih ng"}},
  };
  for (const Case& c : cases) {
    const auto result = syllablePhonemes(c.syllables, c.joins);
    ASSERT_EQ(result.size(), c.expected.size());
    for (size_t i = 0; i < result.size(); ++i) {
      EXPECT_EQ(joined(result[i]), c.expected[i]) << c.syllables[i];
    }
  }
}

TEST(LyricSpeech, WriterKeepsNamesApartThatWouldReadAsAnother) {
  const std::pair<std::vector<std::string_view>, const char*> cases[] = {
      {{"n", "g"}, "n1g"},    {{"t", "h"}, "t1h"},  {{"s", "h"}, "s1h"},
      {{"d", "h"}, "d1h"},    {{"w", "h"}, "w1h"},  {{"l", "l"}, "l1l"},
      {{"ih", "ng"}, "ihng"}, {{"eh", "l"}, "ehl"}, {{"th", "d", "ey"}, "thdey"},
  };
  for (const auto& [names, expected] : cases) {
    std::string text;
    PhonemeWriter writer(text);
    for (std::string_view n : names) writer.phoneme(n);
    EXPECT_EQ(text, expected);
  }
  std::string text;
  PhonemeWriter writer(text);
  writer.phoneme("n");
  writer.mark('!');
  writer.phoneme("g");  // a wait separates them already
  EXPECT_EQ(text, "n!g");
}

TEST(LyricSpeech, SingingTextWaitsForEachNote) {
  using Names = std::vector<std::vector<std::string_view>>;
  struct Case {
    const char* name;
    Names phonemes;
    std::vector<size_t> pressOf;
    size_t presses;
    bool firstAtStart;
    const char* expected;
  };
  const Case cases[] = {
      {"first note at tick 0", {{"h", "ae", "p"}, {"iy"}}, {0, 1}, 2, true, "hae!piy!"},
      {"first note later", {{"h", "ae", "p"}, {"iy"}}, {0, 1}, 2, false, "!hae!piy!"},
      {"a note without a syllable", {{"l", "aa"}, {"ow"}}, {0, 2}, 3, true, "laa!!ow!"},
      {"two syllables on one note", {{"h", "ae", "p"}, {"iy"}}, {0, 0}, 1, true, "haepiy!"},
      {"closing consonants at the last note-off", {{"l", "ah", "v"}}, {0}, 2, true, "lah!_v!"},
      {"closing consonant before the next syllable",
       {{"s", "ih", "n"}, {"g", "ow"}},
       {0, 1},
       2,
       true,
       "sih!n1gow!"},
      {"a melody starting before the lyrics", {{"ow"}}, {1}, 2, false, "!!ow!"},
  };
  for (const Case& c : cases) {
    const std::vector<double> room(c.presses, 1e9);  // notes long enough for anything
    const SungText sung = singingText(c.phonemes, c.pressOf, room, c.firstAtStart, 8000);
    EXPECT_EQ(sung.text, c.expected) << c.name;
    EXPECT_EQ(sung.sung, c.phonemes.size()) << c.name;
    EXPECT_EQ(sung.speeds, std::vector<int>(c.presses, 3)) << c.name;
  }
}

TEST(LyricSpeech, PhonemeLengthsInSteps) {
  // The frames' durations from the frame table; a frame of duration 0 still takes one step.
  const std::pair<const char*, int> cases[] = {
      {"ah", 6},        {"aa", 15},        {"iy", 7},         {"ow", 6 + 6}, {"p", 8 + 1 + 2},
      {"t", 6 + 1 + 2}, {"b", 12 + 1 + 1}, {"dh", 4 + 1 + 4}, {"?", 5},  // the pause frame
  };
  for (const auto& [name, steps] : cases) EXPECT_EQ(phonemeSteps(name), steps) << name;
}

TEST(LyricSpeech, ShortNotesAreReadFasterOrShortened) {
  // "b iy" takes 14 + 7 = 21 steps: at speed s, 21 s blocks and 2 more must fit before the
  // next note.
  const std::vector<std::vector<std::string_view>> phonemes = {{"b", "iy"}, {"b", "iy"}};
  struct Case {
    double room;
    int speed;
    const char* text;
  };
  const Case cases[] = {
      {65, 3, "biy!biy!"},  // 3 × 21 + 2
      {64, 2, "biy!biy!"}, {44, 2, "biy!biy!"}, {43, 1, "biy!biy!"},
      {22, 1, "iy!biy!"},  // even one block a step is too slow: the consonant goes
      {8, 1, "!biy!"},     // and then the vowel too; the next note still finds its wait
  };
  for (const Case& c : cases) {
    const SungText sung = singingText(phonemes, {0, 1}, {c.room, 1e18}, true, 8000);
    EXPECT_EQ(sung.text, c.text) << c.room;
    EXPECT_EQ(sung.speeds, (std::vector<int>{c.speed, 3})) << c.room;
  }
}

TEST(LyricSpeech, SingingTextStopsWhereItIsFull) {
  const std::vector<std::vector<std::string_view>> phonemes = {
      {"b", "iy"}, {"b", "iy"}, {"b", "iy"}};
  const std::vector<double> room(3, 1e9);
  // "biy" and "!biy" fit in 8 bytes with the final "!"; the third syllable does not.
  SungText sung = singingText(phonemes, {0, 1, 2}, room, true, 8);
  EXPECT_EQ(sung.text, "biy!biy!");
  EXPECT_EQ(sung.sung, 2u);
  EXPECT_EQ(sung.speeds.size(), 2u);
  sung = singingText(phonemes, {0, 1, 2}, room, true, 12);
  EXPECT_EQ(sung.text, "biy!biy!biy!");
  EXPECT_EQ(sung.sung, 3u);
}

}  // namespace
}  // namespace qlt::authoring
