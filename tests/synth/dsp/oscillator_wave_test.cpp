// Tests of the oscillator's band-limited waves, TriSaw and Pulse: each sample is checked against
// the exact mean of the ideal waveform over the sample's phase interval, integrated in double
// precision here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "synth/dsp/math.h"
#include "synth/dsp/oscillator.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/synth/dsp/oscillator_rig.h"

namespace qlt {
namespace {

using test::kCycle;
using test::makeOsc;
using test::renderInto;
using Params = test::OscParams;

// One cycle of the ideal waveforms at unit amplitude, integrated from the cycle start to x in
// [0, 1]; K is the breakpoint (apex or pulse width).
double triangleIntegral(double x, double k) {
  if (x < k) return -x + x * x / k;                // rises from −1 at 0 to +1 at K
  return (x - k) - (x - k) * (x - k) / (1.0 - k);  // falls back to −1 at 1
}
double pulseIntegral(double x, double k) { return x < k ? x : 2.0 * k - x; }

// The antiderivative over the whole line, and from it the mean over (p − f, p].
template <typename CycleIntegral>
double exactMean(CycleIntegral cycle, double p, double f, double k) {
  auto antiderivative = [&](double x) {
    const double whole = std::floor(x);
    return whole * cycle(1.0, k) + cycle(x - whole, k);
  };
  return (antiderivative(p) - antiderivative(p - f)) / f;
}

// Where the interval of the sample at `phase` lies: 4a + 2w + b as the oscillator defines its
// crossing states, only to make sure the tests below reach every one of them.
int crossing(uint32_t phase, uint32_t increment, uint32_t threshold) {
  return ((phase - increment) < threshold ? 4 : 0) + (phase < increment ? 2 : 0) +
         (phase < threshold ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// TriSaw

TEST(OscillatorTriSaw, Colour64AtALowNoteIsASymmetricTriangle) {
  FpModeGuard fpMode;
  Oscillator osc = makeOsc({.wave = 1, .colour = 64, .level = 100}, 36.0f);
  const double g = 0.78125;
  const double f = osc.increment / kCycle;
  uint32_t phase = osc.phase;
  const std::vector<float> out = renderInto(osc, std::vector<float>(1024, 0.0f));
  double lowest = 1.0, highest = -1.0;
  for (size_t i = 0; i < out.size(); ++i) {
    // On a straight piece the mean is the value at the interval's middle; at the apex and the
    // cycle start it falls short of it by at most g·f.
    const double middle = phase / kCycle - f / 2;
    const double m = middle - std::floor(middle);
    const double ideal = g * (1.0 - 4.0 * std::abs(m - 0.5));
    ASSERT_NEAR(out[i], ideal, g * f + 1e-5) << i;
    ASSERT_LE(std::abs(out[i]), g + 1e-6) << i;
    lowest = std::min<double>(lowest, out[i]);
    highest = std::max<double>(highest, out[i]);
    phase += osc.increment;
  }
  EXPECT_GT(highest, g * (1.0 - 2.0 * f));
  EXPECT_LT(lowest, -g * (1.0 - 2.0 * f));
  EXPECT_NEAR(highest, -lowest, g * f);
}

// At every colour and up to half the sample rate each sample is the exact mean of the ideal
// curve over (P − f, P]; the apex and the cycle start are rounded off by the averaging. The
// closed forms divide differences of O(1) terms by f, so single precision leaves an error of a
// few 1e-7 ÷ f: 2e-4 at f ≈ 0.0015 (note 36), 1e-5 at f ≈ 0.03 (note 100).
TEST(OscillatorTriSaw, EachSampleIsTheMeanOfTheIdealCurveOverItsInterval) {
  FpModeGuard fpMode;
  std::array<int, 8> seen{};
  for (float colour : {0.0f, 1.0f, 20.0f, 64.0f, 100.0f, 127.0f, 128.0f}) {
    for (float note : {60.0f, 100.0f, 120.0f, 130.0f, 140.0f, 160.0f}) {
      Oscillator osc = makeOsc({.wave = 1, .colour = colour, .level = 128}, note);
      osc.phase = 0x12345678u;
      const double f = osc.increment / kCycle;
      const double k = osc.shapeThreshold / kCycle;
      const double tolerance = 2e-6 + 5e-7 / f;
      uint32_t phase = osc.phase;
      const std::vector<float> out = renderInto(osc, std::vector<float>(512, 0.0f));
      for (size_t i = 0; i < out.size(); ++i) {
        ++seen[crossing(phase, osc.increment, osc.shapeThreshold)];
        const double expected = exactMean(triangleIntegral, phase / kCycle, f, k);
        ASSERT_NEAR(out[i], expected, tolerance)
            << "colour " << colour << " note " << note << " i " << i;
        phase += osc.increment;
      }
      EXPECT_EQ(osc.phase, phase);
    }
  }
  for (int state : {0, 2, 3, 4, 5, 7}) EXPECT_GT(seen[state], 0) << state;
  EXPECT_EQ(seen[1], 0);
}

TEST(OscillatorTriSaw, Colour0FallsColour127RisesAnd128ActsLike0) {
  FpModeGuard fpMode;
  Oscillator falling = makeOsc({.wave = 1, .colour = 0}, 48.0f);
  Oscillator rising = makeOsc({.wave = 1, .colour = 127}, 48.0f);
  Oscillator wrapped = makeOsc({.wave = 1, .colour = 128}, 48.0f);
  const std::vector<float> down = renderInto(falling, std::vector<float>(300, 0.0f));
  const std::vector<float> up = renderInto(rising, std::vector<float>(300, 0.0f));
  const std::vector<float> again = renderInto(wrapped, std::vector<float>(300, 0.0f));
  EXPECT_EQ(down, again);
  for (size_t i = 2; i < 300; ++i) {
    EXPECT_LT(down[i], down[i - 1]) << i;  // one cycle is 674 samples: no reset within 300
    EXPECT_GT(up[i], up[i - 1]) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Pulse

TEST(OscillatorPulse, Colour64IsASquareWave) {
  FpModeGuard fpMode;
  Oscillator osc = makeOsc({.wave = 2, .colour = 64, .level = 64}, 36.0f);
  const double f = osc.increment / kCycle;
  uint32_t phase = osc.phase;
  const std::vector<float> out = renderInto(osc, std::vector<float>(1024, 0.0f));
  int edges = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double p = phase / kCycle;
    if (out[i] != 0.5f && out[i] != -0.5f) {
      ++edges;  // only the samples whose interval holds an edge lie between
      EXPECT_NEAR(out[i], 0.5 * exactMean(pulseIntegral, p, f, 0.5), 1e-4) << i;
    } else {
      // The sample's interval (P − f, P] lies wholly in one half of the cycle.
      const double middle = p - f / 2 - std::floor(p - f / 2);
      EXPECT_EQ(out[i], middle < 0.5 ? 0.5f : -0.5f) << i;
    }
    phase += osc.increment;
  }
  EXPECT_LE(edges, 4);  // about 1.5 cycles, two edges each
}

TEST(OscillatorPulse, EachSampleIsTheMeanOfTheIdealPulseOverItsInterval) {
  FpModeGuard fpMode;
  std::array<int, 8> seen{};
  for (float colour : {0.0f, 1.0f, 10.0f, 64.0f, 110.0f, 127.0f, 128.0f}) {
    for (float note : {60.0f, 100.0f, 120.0f, 140.0f, 160.0f}) {
      Oscillator osc = makeOsc({.wave = 2, .colour = colour, .level = 96}, note);
      osc.phase = 0x9abcdef0u;
      const double f = osc.increment / kCycle;
      const double k = osc.shapeThreshold / kCycle;
      const double tolerance = 2e-6 + 5e-7 / f;
      uint32_t phase = osc.phase;
      const std::vector<float> out = renderInto(osc, std::vector<float>(512, 0.0f));
      for (size_t i = 0; i < out.size(); ++i) {
        ++seen[crossing(phase, osc.increment, osc.shapeThreshold)];
        const double expected = 0.75 * exactMean(pulseIntegral, phase / kCycle, f, k);
        ASSERT_NEAR(out[i], expected, tolerance)
            << "colour " << colour << " note " << note << " i " << i;
        phase += osc.increment;
      }
    }
  }
  for (int state : {0, 2, 3, 4, 5, 7}) EXPECT_GT(seen[state], 0) << state;
}

// A pulse of 1/128 of a cycle at about 1.3 kHz (f ≈ 0.03): the whole pulse falls inside one
// sample every cycle, and that sample carries exactly its share.
TEST(OscillatorPulse, NarrowerThanOneSampleStillGivesTheRightMean) {
  FpModeGuard fpMode;
  Oscillator osc = makeOsc({.wave = 2, .colour = 1, .level = 128}, 100.0f);
  const double f = osc.increment / kCycle;
  const double k = osc.shapeThreshold / kCycle;
  ASSERT_LT(k, f);
  uint32_t phase = osc.phase;
  const std::vector<float> out = renderInto(osc, std::vector<float>(4096, 0.0f));
  int whole = 0;
  double sum = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (crossing(phase, osc.increment, osc.shapeThreshold) == 2) {
      ++whole;  // the interval holds the cycle start and the whole pulse
      EXPECT_NEAR(out[i], (k - (f - k)) / f, 1e-5) << i;
    }
    EXPECT_NEAR(out[i], exactMean(pulseIntegral, phase / kCycle, f, k), 2e-5) << i;
    sum += out[i];
    phase += osc.increment;
  }
  EXPECT_GT(whole, 50);
  // Over many cycles the output keeps the pulse's mean 2K − 1.
  EXPECT_NEAR(sum / out.size(), 2.0 * k - 1.0, 2.0 / (out.size() * f));
  EXPECT_GT(*std::max_element(out.begin(), out.end()), -0.9f);  // the pulse is heard
}

TEST(OscillatorPulse, Colour0And128AreAConstantMinusGain) {
  FpModeGuard fpMode;
  for (float colour : {0.0f, 128.0f}) {
    Oscillator osc = makeOsc({.wave = 2, .colour = colour, .level = 32}, 90.0f);
    for (float v : renderInto(osc, std::vector<float>(600, 0.0f))) EXPECT_EQ(v, -0.25f);
  }
}

}  // namespace
}  // namespace qlt
