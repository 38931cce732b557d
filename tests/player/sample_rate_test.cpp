// A player opened at another rate than 44100 Hz keeps the song's tempo and the notes' pitch:
// every frame count follows the rate, nothing else changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/module_player.h"
#include "synth/parameter_layout.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"
#include "tests/support/step_recorder.h"

namespace qlt {
namespace {

// At the default tempo (120 quarter notes a minute) and 96 ticks a quarter note, 192 ticks
// are one second: key 69 held from 0 s to 0.5 s and from 1 s to 1.5 s, the song's last step.
std::vector<uint8_t> twoNotes() {
  test::ModuleBuilder b;
  b.note(0, 0, 69, 127).note(0, 96, 69, 0).note(0, 192, 69, 127).note(0, 288, 69, 0);
  b.lastTick = 288;
  b.globals[GlobalParams::kDelay + ModulatedDelayParams::kMix] = 64;  // the delay adds nothing
  b.globals[GlobalParams::kHighCut] = 127;                            // open
  b.patchBank = test::buildPatchBank({test::sinePatch(128, 0)});
  return b.build();
}

// The frequency of the left channel's rising zero crossings within frames [from, to), from
// the first to the last crossing, each placed by linear interpolation between two frames.
double measuredFrequency(const std::vector<float>& stereo, int64_t from, int64_t to,
                         uint32_t rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (int64_t i = from + 1; i < to; ++i) {
    const float a = stereo[2 * (i - 1)], b = stereo[2 * i];
    if (a < 0.0f && b >= 0.0f) {
      const double at = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

TEST(PlayerSampleRate, TempoAndPitchStayWhateverTheRate) {
  for (const uint32_t rate : {44100u, 48000u, 32000u, 96000u, 8000u}) {
    SCOPED_TRACE(rate);
    auto player = std::make_unique<ModulePlayer>();
    player->sampleRate = rate;
    ASSERT_TRUE(open(*player, twoNotes())) << player->lastError;
    EXPECT_EQ(lengthMs(*player), 1500);

    test::StepFrameRecorder steps{player.get(), {}};
    player->sequencer.tap = steps.tap();
    play(*player, 0);
    const int64_t frames = 2 * int64_t{rate};
    std::vector<float> out(static_cast<size_t>(2 * frames));
    render(*player, out.data(), static_cast<int32_t>(frames), false);
    player->sequencer.tap = MessageTap{};

    // The steps fall on whole seconds and half seconds at this rate.
    const int32_t half = static_cast<int32_t>(rate / 2);
    EXPECT_EQ(steps.frames, (std::vector<int32_t>{0, half, 2 * half, 3 * half}));
    EXPECT_EQ(currentTimeMs(*player), 2000);

    // Key 69 sounds at 220 Hz, in the first note and in the second. The 8000 Hz rate gives
    // few frames a cycle, whose placement by straight lines is coarser.
    const double tolerance = rate < 16000 ? 0.5 : 0.05;
    EXPECT_NEAR(measuredFrequency(out, rate / 10, 4 * rate / 10, rate), 220.0, tolerance);
    EXPECT_NEAR(measuredFrequency(out, 11 * rate / 10, 14 * rate / 10, rate), 220.0, tolerance);

    // Silence between the notes once the release is over, sound again from 1 s on.
    float between = 0.0f, after = 0.0f;
    for (int64_t i = 7 * rate / 10; i < rate; ++i)
      between = std::fmax(between, std::fabs(out[2 * i]));
    for (int64_t i = rate; i < rate + rate / 100; ++i)
      after = std::fmax(after, std::fabs(out[2 * i]));
    EXPECT_LT(between, 1e-3f);
    EXPECT_GT(after, 0.05f);
  }
}

TEST(PlayerSampleRate, SupportedRatesAreWholeHundredsUpTo96400) {
  const struct {
    uint32_t rate;
    bool supported;
  } cases[] = {{44100, true},  {48000, true},  {8000, true},   {96400, true}, {7900, false},
               {96500, false}, {22050, false}, {44101, false}, {0, false}};
  for (const auto& c : cases) EXPECT_EQ(supportedSampleRate(c.rate), c.supported) << c.rate;
}

}  // namespace
}  // namespace qlt
