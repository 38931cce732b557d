// Tests of the low-frequency oscillator: its parameter mapping, its shapes over a cycle in
// closed form, polarities, one-shot, key synchronisation and the sample-and-hold's draws.
#include "synth/dsp/lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "tests/support/unit_values.h"

namespace qlt {
namespace {

using Params = test::LfoValues;  // shape, restart, one-shot, rate, phase, polarity, depth

constexpr float kTop = 1.0f - 0x1p-23f;  // the largest shape value

Lfo made(const Params& params, uint32_t seed = 1) {
  Lfo lfo{};
  init(lfo, seed);
  set(lfo, test::values(params));
  return lfo;
}

// The generator's next state, by its constants in decimal: × 196314165 + 907633515.
uint32_t drawn(uint32_t state) { return state * 196314165u + 907633515u; }

// A 32-bit state as the shape value: its top 23 bits as a fraction of 2^23.
float unit(uint32_t state) { return static_cast<float>(state >> 9) / 8388608.0f; }

TEST(Lfo, SetMapsRateAndStartPhase) {
  // The rate: 2^30 × 2^(10 (p/128 − 1)) per step; saturated at 2^31 for raw bytes far above
  // 128. The start phase: p/128 of a cycle; 128 and above wrap to 0. The curve is a float:
  // at 127 it is 2^−0.078125 to 24 bits, times 2^30 the multiple of 64 nearest to the real
  // 2^29.921875 = 1017142735.09, and at 140 the one nearest to 2^30.9375 = 2056437386.57.
  const std::array<std::pair<float, uint32_t>, 6> rates = {{{0.0f, 1048576u},
                                                            {64.0f, 33554432u},
                                                            {127.0f, 1017142720u},
                                                            {128.0f, 1u << 30},
                                                            {140.0f, 2056437376u},
                                                            {200.0f, 0x80000000u}}};
  for (const auto& [p, expected] : rates) {
    EXPECT_EQ(made({0, 0, 0, p, 0, 0, 0}).rate, expected) << p;
    EXPECT_NEAR(made({0, 0, 0, p, 0, 0, 0}).rate,
                std::min(std::exp2(30.0 + 10.0 * (p / 128.0 - 1.0)), 2147483648.0), 64.0);
  }
  const std::array<std::pair<float, uint32_t>, 7> phases = {{{0.0f, 0u},
                                                             {1.0f, 1u << 25},
                                                             {32.0f, 0x40000000u},
                                                             {64.0f, 0x80000000u},
                                                             {127.0f, 0xfe000000u},
                                                             {128.0f, 0u},
                                                             {255.0f, 0u}}};
  for (const auto& [p, expected] : phases) {
    EXPECT_EQ(made({0, 0, 0, 0, p, 0, 0}).startPhase, expected) << p;
  }
}

TEST(Lfo, SetRoundsItsSwitchesAndFoldsPolarityIntoDepthAndOffset) {
  struct Case {
    Params params;
    int32_t mode, restart, oneShot;
    float depth, offset;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 100}, 0, 0, 0, 100.0f, 0.0f},              // positive: 0 … 100
      {{1, 1, 1, 0, 0, 1, 100}, 1, 1, 1, -100.0f, 0.0f},             // negative: −100 … 0
      {{4, 0, 0, 0, 0, 2, 100}, 4, 0, 0, 100.0f, -50.0f},            // bipolar: −50 … 50
      {{2.5f, 0.5f, 1.5f, 0, 0, 1.5f, 90}, 2, 0, 2, 90.0f, -45.0f},  // ties to even
      {{3.5f, 0.6f, 0.4f, 0, 0, 0.5f, 10}, 4, 1, 0, 10.0f, 0.0f},
      {{7, 2, 0, 0, 0, 3, 128}, 7, 2, 0, 128.0f, 0.0f},  // other polarities count as positive
  };
  for (const Case& c : cases) {
    const Lfo lfo = made(c.params);
    EXPECT_EQ(lfo.mode, c.mode);
    EXPECT_EQ(lfo.restart, c.restart);
    EXPECT_EQ(lfo.oneShot, c.oneShot);
    EXPECT_EQ(lfo.depth, c.depth);
    EXPECT_EQ(lfo.offset, c.offset);
  }
}

TEST(Lfo, ShapesFollowTheirCurvesOverACycle) {
  // 64 steps per cycle: step k reads phase k/64.
  struct Case {
    const char* name;
    float mode;
    std::function<double(int)> expected;
    double tolerance;
  };
  auto saw = [](int k) { return k / 64.0; };
  auto triangle = [](int k) { return k < 32 ? k / 32.0 : (64 - k) / 32.0 - 0x1p-23; };
  const Case cases[] = {
      {"saw", 0, saw, 0.0},
      {"triangle", 1, triangle, 0.0},
      {"square", 2, [](int k) { return k < 32 ? 0.0 : 1.0 - 0x1p-23; }, 0.0},
      {"sine", 3, [](int k) { return 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * k / 64.0); },
       1e-5},
      {"shape 5", 5, saw, 0.0},
      {"shape 6", 6, saw, 0.0},
      {"shape 7", 7, saw, 0.0},
      {"shape 9, by its low three bits", 9, triangle, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lfo lfo = made({c.mode, 0, 0, 0, 0, 0, 1});
    lfo.rate = 1u << 26;
    for (int k = 0; k < 128; ++k) {
      tick(lfo);
      ASSERT_NEAR(lfo.output, c.expected(k % 64), c.tolerance) << "step " << k;
    }
  }
}

TEST(Lfo, PolaritiesSpanTheirRanges) {
  // A square of depth 127 at rate 128 (a quarter cycle per step): two steps low, two high.
  struct Case {
    float polarity;
    float low, high;
  };
  const Case cases[] = {
      {0, 0.0f, kTop * 127.0f},
      {1, 0.0f, -kTop * 127.0f},
      {2, -63.5f, kTop * 127.0f - 63.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polarity);
    Lfo lfo = made({2, 0, 0, 128, 0, c.polarity, 127});
    for (float expected : {c.low, c.low, c.high, c.high, c.low, c.low, c.high}) {
      tick(lfo);
      EXPECT_EQ(lfo.output, expected);
    }
  }
  EXPECT_NEAR(kTop * 127.0f - 63.5f, 63.5f, 2e-5f);
}

TEST(Lfo, OneShotRunsOneCycleAfterEachKeySyncAndHolds) {
  // Rate 128: a quarter cycle per step. The held phase reads as the top of a saw and a square,
  // the bottom of a triangle and the middle of a sine.
  struct Case {
    float mode;
    std::array<float, 4> cycle;
    float held;
  };
  const Case cases[] = {
      {0, {0.0f, 0.25f, 0.5f, 0.75f}, kTop},
      {1, {0.0f, 0.5f, kTop, 0.5f - 0x1p-23f}, 0.0f},
      {2, {0.0f, 0.0f, kTop, kTop}, kTop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Lfo lfo = made({c.mode, 1, 1, 128, 0, 0, 1});
    for (int note = 0; note < 2; ++note) {
      noteOn(lfo);
      for (float expected : c.cycle) {
        tick(lfo);
        EXPECT_EQ(lfo.output, expected);
      }
      for (int k = 0; k < 10; ++k) {
        tick(lfo);
        EXPECT_EQ(lfo.output, c.held);
      }
      EXPECT_EQ(lfo.phase, 0xffffffffu);
    }
  }
  Lfo sine = made({3, 1, 1, 128, 0, 0, 1});
  noteOn(sine);
  for (int k = 0; k < 6; ++k) tick(sine);
  EXPECT_NEAR(sine.output, 0.5f, 1e-6f);

  // From start phase 64 (half a cycle) only the second half runs.
  Lfo half = made({0, 1, 1, 128, 64, 0, 1});
  noteOn(half);
  for (float expected : {0.5f, 0.75f, kTop, kTop}) {
    tick(half);
    EXPECT_EQ(half.output, expected);
  }
  // Free-running (no restart), the one cycle runs from init, and a note-on changes nothing.
  Lfo once = made({0, 0, 1, 128, 32, 0, 1});
  for (float expected : {0.0f, 0.25f, 0.5f, 0.75f, kTop}) {
    tick(once);
    EXPECT_EQ(once.output, expected);
  }
  noteOn(once);
  tick(once);
  EXPECT_EQ(once.output, kTop);
}

TEST(Lfo, KeySyncRestartsThePhaseAndFreeRunningIgnoresNotes) {
  Lfo synced = made({0, 1, 0, 128, 32, 0, 1});  // start a quarter in
  Lfo free = made({0, 0, 0, 128, 32, 0, 1});
  for (int k = 0; k < 3; ++k) {
    tick(synced);
    tick(free);
  }
  noteOn(synced);
  noteOn(free);
  tick(synced);
  tick(free);
  EXPECT_EQ(synced.output, 0.25f);  // the start phase
  EXPECT_EQ(free.output, 0.75f);    // the fourth step of its own cycle
}

TEST(Lfo, SampleAndHoldDrawsOncePerCycle) {
  constexpr uint32_t kSeed = 0x12345678u;
  const Params params{4, 1, 0, 128, 0, 0, 128};  // four steps per cycle
  // Key-synchronised: the first step after the note-on already draws, then once per cycle,
  // at the step after the phase wraps.
  Lfo lfo = made(params, kSeed);
  noteOn(lfo);
  uint32_t state = kSeed;
  for (int cycle = 0; cycle < 3; ++cycle) {
    state = drawn(state);
    for (int k = 0; k < 4; ++k) {
      tick(lfo);
      EXPECT_EQ(lfo.output, unit(state) * 128.0f) << cycle << " " << k;
    }
  }
  // A later note-on draws at once, mid-cycle.
  tick(lfo);
  noteOn(lfo);
  tick(lfo);
  EXPECT_EQ(lfo.output, unit(drawn(drawn(state))) * 128.0f);

  // Free-running from init: the first cycle holds the seed itself.
  Lfo free = made({4, 0, 0, 128, 0, 2, 128}, kSeed);
  for (int k = 0; k < 4; ++k) {
    tick(free);
    EXPECT_EQ(free.output, unit(kSeed) * 128.0f - 64.0f);
  }
  tick(free);
  EXPECT_EQ(free.output, unit(drawn(kSeed)) * 128.0f - 64.0f);
}

TEST(Lfo, RateZeroTakesAboutTwelveSecondsPerCycle) {
  // 2^20 per step: a square is low for 2048 steps and high for the next 2048.
  Lfo lfo = made({2, 0, 0, 0, 0, 0, 1});
  int low = 0;
  while (tick(lfo), lfo.output == 0.0f && low < 10000) ++low;
  int high = 1;
  while (tick(lfo), lfo.output != 0.0f && high < 10000) ++high;
  EXPECT_EQ(low, 2048);
  EXPECT_EQ(high, 2048);
  // A step is one block of 128 samples: 4096 × 128 / 44100 s.
  EXPECT_NEAR((low + high) * 128.0 / 44100.0, 11.9, 0.02);
}

}  // namespace
}  // namespace qlt
