// Tests of the DC filter, y = x − x1 + R × y1 with R = 1 − 126/rate: exact silence, rounding
// against the guard, the decay of a step and the response against its transfer function.
#include "synth/dsp/dc_filter.h"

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

namespace qlt {
namespace {

TEST(DcFilter, SilenceGivesExactZeros) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  DcFilter filter{};
  init(filter);
  std::vector<float> silence(1024, 0.0f);
  renderMono(filter, silence.data(), silence.data(), 512, rates);
  renderStereo(filter, silence.data(), silence.data(), 512, rates);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float y) { return y == 0.0f; }));

  // After a burst the decay never passes through denormals: below 2^−18 the guard rounds the
  // output to steps of 2^−42 or 2^−41, and it comes to rest where R × y1 rounds back to the
  // same step, below 0.5/(1 − R) = 175 steps of 2^−41.
  std::vector<float> buffer(2 * 44100, 0.0f);
  for (int n = 0; n < 100; ++n) buffer[n] = n % 2 ? 0.9f : -0.7f;
  renderMono(filter, buffer.data(), buffer.data(), 2 * 44100, rates);
  EXPECT_TRUE(std::none_of(buffer.begin(), buffer.end(),
                           [](float y) { return std::fpclassify(y) == FP_SUBNORMAL; }));
  EXPECT_LE(std::abs(buffer.back()), 175.0f * 0x1p-41f);
  EXPECT_EQ(std::fmod(buffer.back(), 0x1p-42f), 0.0f);
  EXPECT_EQ(buffer.back(), buffer[buffer.size() - 1000]);
}

// The first output after init is x itself, rounded against the guard: (x + 2^−18) − 2^−18
// keeps steps of 2^−41 above zero and 2^−42 below, and flushes anything smaller (denormals
// too) to zero.
TEST(DcFilter, TinyValuesRoundAgainstTheGuard) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  struct Case {
    float x, y;
  };
  for (const Case& c : {Case{3e-13f, 0x1p-41f}, Case{1e-13f, 0.0f}, Case{-2e-13f, -0x1p-42f},
                        Case{-1e-13f, 0.0f}, Case{1e-30f, 0.0f}, Case{0x1p-140f, 0.0f},
                        Case{5.2e-12f, 11 * 0x1p-41f}, Case{0.25f, 0.25f}}) {
    DcFilter filter{};
    init(filter);
    float y = c.x;
    renderMono(filter, &y, &y, 1, rates);
    EXPECT_EQ(y, c.y) << c.x;
  }
}

// A step of height c comes out as c × R^n, and decays until the rounding of R × y1 − c + c
// no longer changes y: below 0.5/(1 − R) units in the last place of c.
TEST(DcFilter, ConstantInputDecaysToZero) {
  for (double sampleRate : {44100.0, 88200.0}) {
    const SynthRates rates = ratesFor(static_cast<uint32_t>(sampleRate));
    const double r = 1.0 - 126.0 / sampleRate;
    for (float c : {0.5f, -0.3f, 1.0f}) {
      DcFilter filter{};
      init(filter);
      std::vector<float> buffer(static_cast<size_t>(sampleRate), c);
      renderMono(filter, buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()), rates);
      for (int n = 0; n < 2000; ++n) {
        ASSERT_NEAR(buffer[n], c * std::pow(r, n), 2e-5 * std::abs(c)) << c << " " << n;
      }
      const double floor = 0.5 / (1.0 - r) * std::abs(c) * 0x1p-23;
      EXPECT_LE(std::abs(buffer.back()), floor) << c << " " << sampleRate;
    }
  }
}

// The response to cosines matches H(z) = (1 − z^−1)/(1 − R z^−1): about −3 dB at 20 Hz,
// nearly unity through the audio range.
TEST(DcFilter, FollowsItsTransferFunction) {
  constexpr int kSettle = 8192;
  constexpr int kPeriod = 8192;
  for (double sampleRate : {44100.0, 88200.0}) {
    const SynthRates rates = ratesFor(static_cast<uint32_t>(sampleRate));
    const double r = 1.0 - 126.0 / sampleRate;
    for (int bin : {4, 8, 186, 2000}) {
      const double omega = 2.0 * kPi * bin / kPeriod;
      std::vector<float> buffer(kSettle + kPeriod);
      for (size_t n = 0; n < buffer.size(); ++n) {
        buffer[n] = static_cast<float>(0.5 * std::cos(omega * static_cast<double>(n)));
      }
      DcFilter filter{};
      init(filter);
      for (size_t start = 0; start < buffer.size(); start += 128) {
        renderMono(filter, buffer.data() + start, buffer.data() + start, 128, rates);
      }
      std::complex<double> measured = 0.0;
      for (int n = kSettle; n < kSettle + kPeriod; ++n) {
        measured += static_cast<double>(buffer[n]) * std::polar(1.0, -omega * n);
      }
      measured *= 2.0 / kPeriod / 0.5;
      const std::complex<double> zInv = std::polar(1.0, -omega);
      const std::complex<double> expected = (1.0 - zInv) / (1.0 - r * zInv);
      EXPECT_LT(std::abs(measured - expected), 2e-5)
          << sampleRate << " " << bin << ": " << measured << " vs " << expected;
    }
  }
}

TEST(DcFilter, StereoSidesKeepTheirOwnState) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  constexpr uint32_t kFrames = 1000;
  std::vector<float> left(kFrames), right(kFrames), stereo(2 * kFrames);
  for (uint32_t n = 0; n < kFrames; ++n) {
    left[n] = 0.8f;
    right[n] = 0.5f * std::sin(0.01f * n) - 0.2f;
    stereo[2 * n] = left[n];
    stereo[2 * n + 1] = right[n];
  }
  DcFilter stereoFilter{};
  init(stereoFilter);
  std::vector<float> output(2 * kFrames);
  renderStereo(stereoFilter, stereo.data(), output.data(), kFrames, rates);
  for (std::vector<float>* side : {&left, &right}) {
    DcFilter mono{};
    init(mono);
    renderMono(mono, side->data(), side->data(), kFrames, rates);
  }
  for (uint32_t n = 0; n < kFrames; ++n) {
    ASSERT_EQ(output[2 * n], left[n]) << n;
    ASSERT_EQ(output[2 * n + 1], right[n]) << n;
  }
  EXPECT_EQ(stereoFilter.leftInput, 0.8f);
  EXPECT_EQ(stereoFilter.rightInput, stereo.back());
  EXPECT_EQ(stereoFilter.rightOutput, output.back());
}

}  // namespace
}  // namespace qlt
