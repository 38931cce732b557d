// Tests of the channel's bass boost, a low shelf at 150 Hz: its coefficients against the
// closed form, its steady gains measured on rendered signals, and its off switch.
#include "synth/fx/bass_boost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/dyadic_signal.h"

namespace qlt {
namespace {

constexpr double kGuard = 0x1p-18;  // what every unit adds to its input

using test::dyadic;
using test::stereoSignal;

BassBoost makeBoost(float amount, double sampleRate = 44100) {
  BassBoost boost{};
  set(boost, amount, ratesFor(static_cast<uint32_t>(sampleRate)));
  return boost;
}

void renderBoost(BassBoost& boost, std::vector<float>& frames, uint32_t block = 128) {
  const size_t count = frames.size() / 2;
  for (size_t start = 0; start < count; start += block) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(block, count - start));
    render(boost, frames.data() + 2 * start, n);
  }
}

TEST(BassBoost, CoefficientsOfTheLowShelf) {
  FpModeGuard fpMode;
  struct Case {
    float p;
    double sampleRate;
  };
  for (const Case& c : {Case{0.6f, 44100}, Case{1, 44100}, Case{64, 44100}, Case{127, 44100},
                        Case{128, 44100}, Case{128, 22050}, Case{255, 44100}}) {
    const BassBoost boost = makeBoost(c.p, c.sampleRate);
    // Shelf factor A = 2^(p/128), ω = 2π 150 Hz / rate, β = sin ω √(2A).
    const double a = std::exp2(c.p / 128.0);
    const double omega = 2.0 * kPi * 150.0 / c.sampleRate;
    const double cosW = std::cos(omega);
    const double beta = std::sin(omega) * std::sqrt(2.0 * a);
    const double a0 = (a + 1) + (a - 1) * cosW + beta;
    const double expected[5] = {
        -2 * ((a - 1) + (a + 1) * cosW) / a0, ((a + 1) + (a - 1) * cosW - beta) / a0,
        a * ((a + 1) - (a - 1) * cosW + beta) / a0, 2 * a * ((a - 1) - (a + 1) * cosW) / a0,
        a * ((a + 1) - (a - 1) * cosW - beta) / a0};
    const float actual[5] = {boost.a1, boost.a2, boost.b0, boost.b1, boost.b2};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(actual[i], expected[i], 1e-6) << c.p << " " << c.sampleRate << " " << i;
    }
    EXPECT_EQ(boost.enabled, std::lrint(c.p)) << c.p;
  }
}

// The shelf's steady gains: A² at 0 Hz (+12.04 dB at p = 128: 0.25 settles near 1.0), A at the
// 150 Hz corner and 1 at half the sample rate, left and right each on its own.
TEST(BassBoost, ShelfGainsAtZeroTheCornerAndHalfTheRate) {
  FpModeGuard fpMode;
  struct Case {
    float p;
    double sampleRate;
  };
  for (const Case& c :
       {Case{0.6f, 44100}, Case{64, 44100}, Case{128, 44100}, Case{128, 22050}, Case{200, 44100}}) {
    const double a = std::exp2(c.p / 128.0);
    BassBoost boost = makeBoost(c.p, c.sampleRate);
    // Left a steady 0.25, right alternating ±0.25.
    const size_t frames = 8192;
    std::vector<float> buffer(2 * frames);
    for (size_t n = 0; n < frames; ++n) {
      buffer[2 * n] = 0.25f;
      buffer[2 * n + 1] = n % 2 == 0 ? 0.25f : -0.25f;
    }
    renderBoost(boost, buffer);
    const double settled = buffer[2 * (frames - 1)];
    EXPECT_NEAR(settled / (0.25 + kGuard), a * a, a * a * 2e-3) << c.p << " " << c.sampleRate;
    const double even = buffer[2 * (frames - 2) + 1], odd = buffer[2 * (frames - 1) + 1];
    EXPECT_NEAR((even - odd) / 2.0, 0.25, 1e-6) << c.p << " " << c.sampleRate;

    // A cosine at the corner frequency (a whole period of 294 samples at 44100 Hz) on the left,
    // silence on the right: its gain is A; the right settles at the guard times A².
    boost = makeBoost(c.p, c.sampleRate);
    const double omega = 2.0 * kPi * 150.0 / c.sampleRate;
    const auto period = static_cast<size_t>(std::lround(c.sampleRate / 150.0));
    for (size_t n = 0; n < frames; ++n) {
      buffer[2 * n] = static_cast<float>(0.5 * std::cos(omega * static_cast<double>(n)));
      buffer[2 * n + 1] = 0.0f;
    }
    renderBoost(boost, buffer);
    std::complex<double> sum = 0.0;
    const size_t start = frames - 10 * period;
    for (size_t n = start; n < frames; ++n) {
      sum += static_cast<double>(buffer[2 * n]) * std::polar(1.0, -omega * static_cast<double>(n));
    }
    const double gain = std::abs(sum) * 2.0 / static_cast<double>(10 * period) / 0.5;
    EXPECT_NEAR(gain, a, a * 1e-3) << c.p << " " << c.sampleRate;
    EXPECT_NEAR(buffer[2 * frames - 1], a * a * kGuard, a * a * kGuard * 3e-3)
        << c.p << " " << c.sampleRate;
  }
}

// Off when the amount rounds to 0 (0.5 rounds to even): the block passes untouched and the
// coefficients and memories keep their values; switching on resumes from them.
TEST(BassBoost, OffBelowHalfAStepAndResumesWhenOnAgain) {
  FpModeGuard fpMode;
  const SynthRates rates = ratesFor(kOutputSampleRate);
  for (float off : {0.0f, 0.4f, 0.5f}) {
    BassBoost boost = makeBoost(64);
    BassBoost reference = makeBoost(64);
    std::vector<float> first = stereoSignal(256);
    std::vector<float> firstCopy = first;
    renderBoost(boost, first);
    renderBoost(reference, firstCopy);

    set(boost, off, rates);
    EXPECT_EQ(boost.enabled, 0) << off;
    const BassBoost before = reference;
    EXPECT_EQ(boost.b0, before.b0) << off;
    EXPECT_EQ(boost.a1, before.a1) << off;
    std::vector<float> block = stereoSignal(128);
    const std::vector<float> untouched = block;
    renderBoost(boost, block);
    EXPECT_EQ(block, untouched) << off;

    set(boost, 64, rates);
    std::vector<float> next = stereoSignal(300);
    std::vector<float> nextCopy = next;
    renderBoost(boost, next);
    renderBoost(reference, nextCopy);
    EXPECT_EQ(next, nextCopy) << off;
  }
  // 0.6 rounds to 1: on, at A = 2^(0.6/128), about +0.056 dB.
  BassBoost boost = makeBoost(0.6f);
  EXPECT_EQ(boost.enabled, 1);
  std::vector<float> block(2 * 8192, 0.25f);
  renderBoost(boost, block);
  const double decibels = 20.0 * std::log10(block.back() / (0.25 + kGuard));
  EXPECT_NEAR(decibels, 0.0564, 0.015);
}

}  // namespace
}  // namespace qlt
