/*
 * Tests the module player through its free functions: opening an image, playing from a time,
 * stopping with a fade, rendering frames, and reading lengths, times and levels. The images come
 * from ModuleBuilder, where 96 ticks take 22050 frames, half a second at 44.1 frames a
 * millisecond. Rendering moves the sequencer, the frames until the next event, the played-sample
 * count and the play state together, and several tests check all of these after one call. The last
 * test drives one player from two threads while its audio thread renders.
 */
#include "player/module_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "synth/constants.h"
#include "tests/support/module_builder.h"
#include "tests/support/step_recorder.h"

namespace qlt {
namespace {

using test::ModuleBuilder;

// Notes at ticks 0, 96 and 192 on channel 0 (frames 0, 22050, 44100), song ends at 192.
ModuleBuilder threeSteps() {
  ModuleBuilder b;
  b.note(0, 0, 60, 100).note(0, 96, 60, 0).note(0, 192, 62, 100);
  // The song thus lasts 192 ticks, 44100 frames, which lengthMs gives as 1000.
  b.lastTick = 192;
  return b;
}

std::unique_ptr<ModulePlayer> openPlayer(const ModuleBuilder& b) {
  auto player = std::make_unique<ModulePlayer>();
  // EXPECT_TRUE rather than ASSERT_TRUE, because a failing assertion cannot return the player from
  // this helper.
  EXPECT_TRUE(open(*player, b.build())) << player->lastError;
  return player;
}

TEST(ModulePlayer, RenderTakesEachStepAtItsFrame) {
  ModuleBuilder b;
  // Twenty events on channels 0 to 2 at ticks 5, 12, 19 and so on up to 138, alternating between
  // velocity 90 and the note-offs of velocity 0.
  for (int i = 0; i < 20; ++i) b.note(i % 3, 7 * i + 5, 60, i % 2 ? 0 : 90);
  b.lastTick = 200;
  auto player = openPlayer(b);
  test::StepFrameRecorder steps{player.get(), {}};
  player->sequencer.tap = steps.tap();
  play(*player, 0);
  std::vector<float> buffer(2 * 920);
  // Forty calls of 920 frames each; the frame at which the tap sees each step is recorded.
  for (int i = 0; i < 40; ++i) render(*player, buffer.data(), 920, false);
  // Resets to an empty tap, so that no later rendering reports into the recorder.
  player->sequencer.tap = MessageTap{};

  // The same steps, walked without rendering.
  std::vector<int32_t> expected;
  struct Collect {
    // A plain function with a context pointer, the form StepObserver takes; the frame is narrowed
    // to int32 to compare with the recorder's frames.
    static void step(void* context, int32_t, uint64_t frame) {
      static_cast<std::vector<int32_t>*>(context)->push_back(static_cast<int32_t>(frame));
    }
  };
  auto walker = openPlayer(b);
  walkSong(*walker, StepObserver{&Collect::step, &expected});
  EXPECT_EQ(steps.frames, expected);
  EXPECT_EQ(player->playState.load(), PlayState::Ended);
  EXPECT_EQ(player->playedSamples.load(), 40 * 920);  // the tail counts on after the end
}

TEST(ModulePlayer, SilenceBeforeTheFirstEventIsSkipped) {
  ModuleBuilder b;
  // The first event is at tick 960, and the song spans 96 ticks after it, which is where the 500
  // ms length comes from.
  b.note(0, 960, 60, 100).note(0, 1056, 60, 0);
  b.lastTick = 1056;
  auto player = openPlayer(b);
  EXPECT_EQ(lengthMs(*player), 500);
  play(*player, 0);
  float frame[2];
  render(*player, frame, 1, false);
  EXPECT_EQ(player->sequencer.state.currentTick, 960);
  // Rendering one frame jumps straight to tick 960. The next event is 96 ticks (22050 frames)
  // away, less the frame just rendered.
  EXPECT_EQ(player->samplesToNextEvent, 22050 - 1);
}

TEST(ModulePlayer, PlayedTimeAfterASeekCountsFromTheLastStepBeforeIt) {
  auto player = openPlayer(threeSteps());
  play(*player, 700);  // 30870 frames; the last step before is at 22050 (500 ms)
  EXPECT_TRUE(isPlaying(*player));
  EXPECT_EQ(player->playedSamples.load(), 22050);
  EXPECT_EQ(currentTimeMs(*player), 500);
  // The next step is at 44100, so 13230 frames remain from the seek point.
  EXPECT_EQ(player->samplesToNextEvent, 44100 - 30870);
  EXPECT_EQ(player->sequencer.state.currentTick, 96);
}

TEST(ModulePlayer, PlayBeyondTheEndRendersTheTail) {
  auto player = openPlayer(threeSteps());
  // The requested 5000 ms lies past the 1000 ms song, so the player starts out Ended.
  play(*player, 5000);
  EXPECT_EQ(player->playState.load(), PlayState::Ended);
  EXPECT_FALSE(isPlaying(*player));
  const int32_t before = player->playedSamples.load();
  std::vector<float> buffer(2 * 100, 1.0f);
  render(*player, buffer.data(), 100, false);
  EXPECT_EQ(player->playedSamples.load(), before + 100);
  EXPECT_EQ(buffer[0], 0.0f);  // the synthesizer's (silent) tail, not the old contents
}

TEST(ModulePlayer, StopWithOneMillisecondFadesOver44Frames) {
  auto player = openPlayer(threeSteps());
  play(*player, 0);
  // A 1 ms fade keeps the state Playing until the fade has run out during rendering.
  stop(*player, 1);
  EXPECT_EQ(player->playState.load(), PlayState::Playing);
  // Adding the (silent) synthesizer to ones shows the fade's gain frame by frame.
  std::vector<float> buffer(2 * 60, 1.0f);
  render(*player, buffer.data(), 60, true);
  // The gain falls by 1/44.1 a frame: at frame 44 it is 1 − 44/44.1, about 0.0023, and at frame 45
  // it clamps to 0.
  const float step = 1.0f / 44.1f;
  float gain = 1.0f;
  for (int i = 0; i < 60; ++i) {
    EXPECT_FLOAT_EQ(buffer[2 * i], gain) << i;
    EXPECT_FLOAT_EQ(buffer[2 * i + 1], gain) << i;
    gain = std::max(0.0f, gain - step);
  }
  EXPECT_GT(buffer[2 * 44], 0.0f);  // the 45th frame still sounds
  EXPECT_EQ(buffer[2 * 45], 0.0f);  // from the 46th on, silence
  EXPECT_EQ(player->playState.load(), PlayState::Stopped);
  EXPECT_FALSE(isPlaying(*player));
}

TEST(ModulePlayer, AFadeWhileStoppedRunsDownSilently) {
  auto player = openPlayer(threeSteps());
  stop(*player, 10);
  std::vector<float> buffer(2 * 500, 1.0f);
  // A 10 ms fade is 441 frames, and all 500 frames must come out zero because nothing is playing.
  render(*player, buffer.data(), 500, false);
  for (float v : buffer) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(player->fadeGain, 0.0f);
  EXPECT_EQ(player->playState.load(), PlayState::Stopped);
}

TEST(ModulePlayer, StoppedOrClosedRendersSilenceOrLeavesAnAddedBuffer) {
  auto player = std::make_unique<ModulePlayer>();
  std::vector<float> buffer(8, 0.5f);
  // A player that was never opened leaves the buffer untouched when adding and zeroes it when not.
  render(*player, buffer.data(), 4, true);
  EXPECT_EQ(buffer[7], 0.5f);
  render(*player, buffer.data(), 4, false);
  EXPECT_EQ(buffer[7], 0.0f);
  render(*player, nullptr, 4, false);  // does nothing
}

TEST(ModulePlayer, MainLevelsDivideTheHeldValuesBy15) {
  auto player = openPlayer(threeSteps());
  float left = 15.0f, right = 30.0f;
  // The values passed in are divided by 15 as well: 15 and 30 become 1 and 2.
  mainLevels(*player, left, right);
  EXPECT_EQ(left, 1.0f);
  EXPECT_EQ(right, 2.0f);
  player->channelMeters[3][0] = 0.75f;
  player->channelMeters[9][1] = 1.5f;
  left = right = 0.0f;
  mainLevels(*player, left, right);
  // 0.75 / 15 = 0.05 and 1.5 / 15 = 0.1; channelLevel below gives channel 9's meter undivided.
  EXPECT_EQ(left, 0.05f);
  EXPECT_EQ(right, 0.1f);
  float l = 0, r = 0;
  channelLevel(*player, 9, l, r);
  EXPECT_EQ(r, 1.5f);
}

TEST(ModulePlayer, ClosedPlayerIgnoresPlayAndStop) {
  auto player = openPlayer(threeSteps());
  close(*player);
  EXPECT_FALSE(player->opened.load());
  play(*player, 0);
  EXPECT_FALSE(isPlaying(*player));
  stop(*player, 100);
  // stop is ignored, so no fade step is set.
  EXPECT_EQ(player->fadeStep, 0.0f);
  EXPECT_EQ(lengthMs(*player), 1000);  // kept from the module that was open
}

TEST(ModulePlayer, OpenFileKeepsTheReasonOfAFailure) {
  auto player = std::make_unique<ModulePlayer>();
  // An empty path leaves lastError empty; only the missing file sets a reason.
  openFile(*player, "");
  EXPECT_TRUE(player->lastError.empty());
  openFile(*player, "/nonexistent/song.qlt");
  EXPECT_FALSE(player->opened.load());
  EXPECT_EQ(player->lastError, "cannot open the file");
}

// The feeder thread renders while this thread plays, seeks, pauses and reads the queries:
// run under ThreadSanitizer, this shows the player's state is shared safely.
TEST(ModulePlayerThreads, PlaysWhileTheInterfaceThreadSteersIt) {
  ModuleBuilder b;
  for (int i = 0; i < 400; ++i) b.note(i % kChannelCount, 10 * i, 60 + i % 12, i % 2 ? 0 : 100);
  b.lastTick = 4000;
  auto device = std::make_unique<SoundDevice>();
  auto player = std::make_unique<ModulePlayer>();
  // The device is set before open, and the test then relies on open having started the audio
  // thread.
  player->outputDevice = device.get();
  ASSERT_TRUE(open(*player, b.build()));
  ASSERT_TRUE(player->audio.thread.joinable());

  std::atomic<bool> done{false};
  std::thread soundCard([&] {
    // Advances the device's play cursor by 4096 every 3 ms, so the device position keeps moving
    // while the loop steers the player.
    uint32_t cursor = 0;
    while (!done.load()) {
      cursor += 4096;
      setPlayCursor(*device, cursor);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  play(*player, 0);
  float left = 0, right = 0;
  for (int i = 0; i < 20; ++i) {
    // Seeks at i = 4, 9, 14 and 19, to 4000, 2000, 0 and 5000 ms, the last past the end; stops
    // with a 5 ms fade at i = 3, 10 and 17.
    if (i % 5 == 4) play(*player, 1000 * (i % 7));
    if (i % 7 == 3) stop(*player, 5);
    mainLevels(*player, left, right);
    (void)currentTimeMs(*player);
    (void)isPlaying(*player);
    setVolume(*player, 0.5f + 0.02f * i);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The cursor thread is joined before close, and close must then leave the audio thread joined
  // and the player closed.
  done.store(true);
  soundCard.join();
  close(*player);
  EXPECT_FALSE(player->audio.thread.joinable());
  EXPECT_FALSE(player->opened.load());
}

}  // namespace
}  // namespace qlt
