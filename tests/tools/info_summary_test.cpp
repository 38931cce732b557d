// What `qlt info` reads from a module beyond its layout: tempo, time signatures, each channel's
// programs and patches, note counts and speech texts, against modules stated as data.
#include "tools/info_summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "player/module_format.h"
#include "synth/dsp/filter.h"
#include "synth/dsp/oscillator.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt::tool {
namespace {

using test::ModuleBuilder;
using test::TestPatch;
namespace param = test::param;

// The module's image and its summary; the image outlives the description that points into it.
struct Summarized {
  std::vector<uint8_t> image;
  ModuleSummary summary;
};

Summarized summarizeBuilt(const ModuleBuilder& m) {
  Summarized out{m.build(), {}};
  ModuleDescription module{};
  std::string reason;
  EXPECT_TRUE(parse(out.image.data(), out.image.size(), module, reason)) << reason;
  out.summary = summarize(module);
  return out;
}

struct TempoCase {
  const char* what;
  std::vector<ModuleBuilder::TempoEvent> tempo;
  int32_t lastTick;
  std::optional<double> startBpm, minBpm, maxBpm;
  std::vector<TimeSignature> signatures;
};

TEST(InfoSummary, TempoAndTimeSignaturesAsTheSongPlaysThem) {
  // 60 000 000 µs a minute: 500 000 µs a beat is 120 BPM, 400 000 is 150, 600 000 is 100.
  const TempoCase cases[] = {
      {"no tempo track: 120 BPM in 4/4", {}, 192, 120.0, 120.0, 120.0, {{4, 4}}},
      {"a change: the range spans both",
       {{0, 500000, {4, 4, 24}}, {96, 400000, {4, 4, 24}}},
       192,
       120.0,
       120.0,
       150.0,
       {{4, 4}}},
      {"the first event after tick 0: the default tempo until then",
       {{96, 600000, {3, 4, 24}}},
       192,
       120.0,
       100.0,
       120.0,
       {{4, 4}, {3, 4}}},
      {"an event after the last tick never plays",
       {{0, 600000, {6, 8, 24}}, {200, 250000, {2, 2, 24}}},
       192,
       100.0,
       100.0,
       100.0,
       {{6, 8}}},
      {"signatures in order of first use, each once",
       {{0, 500000, {3, 4, 24}}, {48, 500000, {6, 8, 24}}, {96, 500000, {3, 4, 24}}},
       192,
       120.0,
       120.0,
       120.0,
       {{3, 4}, {6, 8}}},
      {"a tempo of 0 has no BPM and is left out of the range",
       {{0, 0, {4, 4, 24}}, {96, 400000, {4, 4, 24}}},
       192,
       std::nullopt,
       150.0,
       150.0,
       {{4, 4}}},
  };
  for (const TempoCase& c : cases) {
    ModuleBuilder m;
    m.tempo = c.tempo;
    m.lastTick = c.lastTick;
    m.note(0, 0, 60, 100);
    const ModuleSummary s = summarizeBuilt(m).summary;
    EXPECT_EQ(s.startBpm, c.startBpm) << c.what;
    EXPECT_EQ(s.minBpm, c.minBpm) << c.what;
    EXPECT_EQ(s.maxBpm, c.maxBpm) << c.what;
    EXPECT_EQ(s.timeSignatures, c.signatures) << c.what;
  }
}

TEST(InfoSummary, ProgramsEachChannelPlaysWithTheirPatches) {
  const std::vector<TestPatch> patches = {
      TestPatch{}
          .set(param::kOsc1Wave, static_cast<uint8_t>(OscMode::TriSaw))
          .set(param::kOsc2Wave, static_cast<uint8_t>(OscMode::Pulse))
          .set(param::kFilter1Mode, static_cast<uint8_t>(FilterMode::LowPass)),
      // Wave 11 is sine by its low three bits; filter mode 9 renders as a bypass.
      TestPatch{}
          .set(param::kOsc3Wave, 11)
          .set(param::kFilter1Mode, 9)
          .set(param::kFilter2Mode, static_cast<uint8_t>(FilterMode::LadderHighPass)),
  };
  ModuleBuilder m;
  m.patchBank = test::buildPatchBank(patches);
  m.lastTick = 192;
  // Channel 1: a note on program 0, then program 1 for the rest; three notes, one past the end.
  m.program(0, 48, 1);
  m.note(0, 0, 60, 100).note(0, 40, 60, 0).note(0, 48, 62, 90).note(0, 96, 64, 80);
  m.note(0, 150, 64, 0).note(0, 300, 65, 100);
  // Channel 2: program 1 from the first note on, then program 0 again.
  m.program(1, 0, 1).program(1, 96, 0);
  m.note(1, 0, 36, 100);
  // Channel 3: program 130 is program 2, which the two-patch bank lacks.
  m.program(2, 0, 130);
  m.note(2, 10, 40, 100);
  // Channel 4: a program change after the last tick never happens.
  m.program(3, 500, 1);
  m.note(3, 0, 48, 100);
  const ModuleSummary s = summarizeBuilt(m).summary;

  EXPECT_EQ(s.channelsUsed, 4);
  EXPECT_EQ(s.noteOns, 3 + 1 + 1 + 1);
  EXPECT_EQ(s.channels[0].noteOns, 3);
  const auto programsOf = [&s](int channel) {
    std::vector<int> out;
    for (const ProgramUse& use : s.channels[channel].programs) out.push_back(use.program);
    return out;
  };
  EXPECT_EQ(programsOf(0), (std::vector<int>{0, 1}));
  EXPECT_EQ(programsOf(1), (std::vector<int>{1, 0}));
  EXPECT_EQ(programsOf(2), (std::vector<int>{2}));
  EXPECT_EQ(programsOf(3), (std::vector<int>{0}));
  for (int ch = 4; ch < kChannelCount; ++ch) EXPECT_TRUE(s.channels[ch].programs.empty());

  const std::optional<PatchSummary>& first = s.channels[0].programs[0].patch;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->polyphony, 8);
  EXPECT_EQ(first->oscillators, (std::vector<int>{1, 2}));
  EXPECT_EQ(first->filters, (std::vector<int>{1}));
  EXPECT_EQ(describePatch(first), "tri-saw + pulse, low-pass, 8 voices");
  const std::optional<PatchSummary>& second = s.channels[0].programs[1].patch;
  ASSERT_TRUE(second);
  EXPECT_EQ(second->oscillators, (std::vector<int>{3}));
  EXPECT_EQ(second->filters, (std::vector<int>{7}));
  EXPECT_EQ(describePatch(second), "sine, ladder high-pass, 8 voices");
  EXPECT_FALSE(s.channels[2].programs[0].patch);
}

TEST(InfoSummary, APatchCutShortByTheBanksEndIsNoPatch) {
  // One patch with two modulation entries; the bank loses the last byte of the second.
  ModuleBuilder m;
  m.patchBank = test::buildPatchBank(
      {TestPatch{}.modulate(ModSource::Env1, 80, param::kFilter1Cutoff).modulate(1, 70, 0)});
  m.note(0, 0, 60, 100);
  const ModuleSummary whole = summarizeBuilt(m).summary;
  ASSERT_EQ(whole.channels[0].programs.size(), 1u);
  EXPECT_TRUE(whole.channels[0].programs[0].patch);
  EXPECT_EQ(describePatch(whole.channels[0].programs[0].patch), "no oscillator, 8 voices");
  m.patchBank.pop_back();
  const ModuleSummary cut = summarizeBuilt(m).summary;
  ASSERT_EQ(cut.channels[0].programs.size(), 1u);
  EXPECT_FALSE(cut.channels[0].programs[0].patch);
}

TEST(InfoSummary, SpeechTextsAsTheirBytesStand) {
  ModuleBuilder m;
  m.note(kSpeechChannel, 0, 60, 80);
  m.texts = {"hel3lou wer2ld", "!ah\xFF_"};
  EXPECT_EQ(summarizeBuilt(m).summary.texts, m.texts);
  m.texts.clear();
  EXPECT_TRUE(summarizeBuilt(m).summary.texts.empty());
}

TEST(InfoSummary, BeatsPerMinuteAndTheirText) {
  EXPECT_EQ(beatsPerMinute(500000), 120.0);
  EXPECT_EQ(beatsPerMinute(0), std::nullopt);
  EXPECT_EQ(beatsPerMinute(-1), std::nullopt);
  const struct {
    double bpm;
    const char* text;
  } cases[] = {{120.0, "120"}, {150.0, "150"},           {60e6 / 450000, "133.33"},
               {0.5, "0.5"},   {60e6 / 7, "8571428.57"}, {99.999, "100"}};
  for (const auto& c : cases) EXPECT_EQ(formatBpm(c.bpm), c.text) << c.bpm;
}

}  // namespace
}  // namespace qlt::tool
