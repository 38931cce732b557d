// The demo song that comes inside the programs: it opens, lasts a minute or two, and plays to
// its end as finite, audible sound.
#include "tools/demo_song.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/module_player.h"
#include "synth/constants.h"

namespace qlt {
namespace {

TEST(DemoSong, PlaysItsWholeLengthAudibly) {
  auto player = std::make_unique<ModulePlayer>();
  ASSERT_TRUE(open(*player, std::vector<uint8_t>(qlt_demo_qlt, qlt_demo_qlt + qlt_demo_qlt_size)))
      << player->lastError;
  const int32_t length = lengthMs(*player);
  EXPECT_GE(length, 60000);
  EXPECT_LE(length, 120000);
  ASSERT_GT(player->module.textCount, 0) << "channel 16 has a text to sing";

  Synth::fixSeeds(player->synth, 1);
  play(*player, 0);
  // The whole song and two seconds of its tail, a second at a time.
  std::vector<float> second(2 * kOutputSampleRate);
  double loudest = 0.0, energy = 0.0, frames = 0.0;
  double speechPeak = 0.0;
  const int seconds = length / 1000 + 2;
  for (int s = 0; s < seconds; ++s) {
    render(*player, second.data(), kOutputSampleRate, false);
    for (float v : second) {
      ASSERT_TRUE(std::isfinite(v)) << "at second " << s;
      loudest = std::fmax(loudest, std::fabs(v));
      energy += double{v} * v;
    }
    frames += kOutputSampleRate;
    float left = 0.0f, right = 0.0f;
    channelLevel(*player, kSpeechChannel, left, right);
    speechPeak = std::fmax(speechPeak, left);
  }
  EXPECT_EQ(player->playState.load(), PlayState::Ended);
  EXPECT_LT(loudest, 1.0) << "the demo does not clip";
  EXPECT_GT(std::sqrt(energy / (2 * frames)), 0.02) << "the demo is not silent";
  EXPECT_GT(speechPeak, 0.0) << "channel 16 sounds";
}

}  // namespace
}  // namespace qlt
