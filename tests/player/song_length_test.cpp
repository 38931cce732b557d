#include <gtest/gtest.h>

#include "player/module_player.h"
#include "tests/support/module_builder.h"
#include "tests/support/step_recorder.h"

namespace qlt {
namespace {

using test::ModuleBuilder;

std::unique_ptr<ModulePlayer> openBuilt(const ModuleBuilder& b) {
  auto player = std::make_unique<ModulePlayer>();
  EXPECT_TRUE(open(*player, b.build())) << player->lastError;
  return player;
}

TEST(SongLength, CountsFromTheFirstStepToTheLast) {
  struct Case {
    const char* name;
    ModuleBuilder module;
    int32_t lengthMs;
  };
  ModuleBuilder quarter;
  quarter.note(0, 0, 60, 100).note(0, 96, 60, 0);
  quarter.lastTick = 96;
  ModuleBuilder lateStart;  // the silence before the first event is skipped
  lateStart.note(0, 960, 60, 100).note(0, 1056, 60, 0);
  lateStart.lastTick = 2000;
  ModuleBuilder tempoChange;  // 96 ticks at 500 ms, then 192 ticks at 250 ms a quarter
  tempoChange.tempoAt(96, 250000).note(2, 0, 60, 100).note(2, 288, 60, 0);
  tempoChange.lastTick = 288;
  ModuleBuilder fineDivision;  // 1000 ticks of 1/480 quarter at 0.6 s: 1250 ms
  fineDivision.timeDivision = 480;
  fineDivision.tempoAt(0, 600000).note(0, 0, 60, 1).note(0, 1000, 60, 0);
  fineDivision.lastTick = 1000;
  ModuleBuilder nothing;

  const Case cases[] = {{"a quarter note", quarter, 500},
                        {"late start", lateStart, 500},
                        {"tempo change", tempoChange, 1000},
                        {"480 ticks a quarter", fineDivision, 1250},
                        {"no events", nothing, 0}};
  for (const Case& c : cases) {
    const auto player = openBuilt(c.module);
    EXPECT_EQ(lengthMs(*player), c.lengthMs) << c.name;
    EXPECT_TRUE(player->opened) << c.name;
    EXPECT_EQ(player->playState.load(), PlayState::Stopped) << c.name;
    EXPECT_EQ(player->samplesToNextEvent, 0) << c.name;
  }
}

TEST(SongLength, RoundsToTheNearestMillisecond) {
  // 1 tick: 229.6875 frames taken as 229, 5.19 ms → 5; 3 ticks: 689 frames, 15.62 ms → 16.
  for (auto [ticks, ms] : {std::pair{1, 5}, std::pair{3, 16}}) {
    ModuleBuilder b;
    b.note(0, 0, 60, 1).note(0, ticks, 60, 0);
    b.lastTick = ticks;
    EXPECT_EQ(lengthMs(*openBuilt(b)), ms) << ticks;
  }
}

TEST(SongLength, StepFramesAreTheRunningSumOfTheStepSamples) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100).controller(0, 2, 0, 5).note(0, 96, 60, 0).program(3, 0, 1);
  b.note(3, 10, 48, 1);
  b.lastTick = 96;
  const auto song = test::recordSong(b.build());
  ASSERT_EQ(song.steps.size(), 3u);
  // 2296 frames (rest 840000) and 19753 (rest 120000): the rests add up to a whole frame, but
  // they only count when their 32-bit sum wraps, so the song is one frame short of 22050.
  EXPECT_EQ(song.totalFrames, 22049.0);
  EXPECT_EQ(song.steps[1].tick, 10);
  EXPECT_EQ(song.steps[1].frame, 2296u);
}

TEST(SongLength, TicksThatWrapPastTheirRangeEndTheSong) {
  ModuleBuilder b;
  for (int64_t k = 1; k <= 129; ++k) b.note(0, k * 16777215, 60, k % 2 ? 100 : 0);
  b.lastTick = 2147483647;
  const auto song = test::recordSong(b.build());
  ASSERT_EQ(song.steps.size(), 128u);
  EXPECT_EQ(song.steps.back().tick, 128 * 16777215);
}

TEST(SongLength, AnEndlessSongHasTheLargestLength) {
  // At the slowest tempo whose factor fits 32 bits and one tick a quarter, every step is
  // clamped to 2^31 − 1 frames; 50 of them last far more than 2^31 ms.
  ModuleBuilder b;
  b.timeDivision = 1;
  b.tempoAt(0, 9739149);
  for (int64_t k = 0; k < 50; ++k) b.note(0, k * 16777215, 60, k % 2 ? 0 : 100);
  b.lastTick = 2147483647;
  const auto song = test::recordSong(b.build());
  ASSERT_EQ(song.steps.size(), 50u);
  EXPECT_EQ(song.steps[1].frame, 2147483647u);
  EXPECT_EQ(lengthMs(*song.player), 2147483647);
}

TEST(SongLength, ARejectedFileLeavesTheSynthesizerNoPointersIntoTheOldImage) {
  ModuleBuilder good;
  good.patchBank = {1, 2, 3, 4};
  good.texts = {"ah"};
  auto player = openBuilt(good);
  ASSERT_NE(player->synth.speech.texts[0], nullptr);
  close(*player);
  EXPECT_FALSE(open(*player, {1, 2, 3}));
  EXPECT_FALSE(player->lastError.empty());
  EXPECT_FALSE(player->opened);
  EXPECT_EQ(player->synth.patchBank, nullptr);
  EXPECT_EQ(player->synth.speech.texts[0], nullptr);
}

}  // namespace
}  // namespace qlt
