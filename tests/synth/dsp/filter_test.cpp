// Tests of the filter unit: coefficients, each mode's response against its transfer function,
// stereo strides, mode changes and the stable edge.
// One file past 400 lines: the state-variable and ladder tests share the response measurement.
#include "synth/dsp/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/math.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace qlt {
namespace {

using test::FilterValues;
using test::values;

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

Filter makeFilter(float mode, float cutoff, float resonance, double sampleRate = 44100.0) {
  Filter filter{};
  init(filter);
  const auto params = values(FilterValues{.mode = mode, .cutoff = cutoff, .resonance = resonance});
  set(filter, params, ratesFor(static_cast<uint32_t>(sampleRate)));
  return filter;
}

// The coefficients as closed forms of the parameters, in double precision.
double stateVariableF(double cutoff, double srRatio = 1.0) {
  return std::exp2(10.0 * (cutoff / 128.0 - 1.0)) * srRatio;
}

struct Ladder {
  double a, g, k;
};

Ladder ladderCoefficients(double cutoff, double resonance, double srRatio = 1.0) {
  const double w = stateVariableF(cutoff, srRatio) / 4.0;
  const double g = w + 0.8 * w * (1.0 - w);
  const double k =
      4.0 * resonance / 128.0 * (1.0 + 0.5 * (1.0 - w) * (5.6 * (1.0 - w) * (1.0 - w) + w));
  return {1.0 - 2.0 * g, g, k};
}

// Renders a whole buffer in place in blocks of 128 samples, as the voice does.
void renderInBlocks(Filter& filter, std::vector<float>& buffer) {
  for (size_t start = 0; start < buffer.size(); start += 128) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(128, buffer.size() - start));
    render(filter, buffer.data() + start, buffer.data() + start, count);
  }
}

// The steady-state response at `omega` radians per sample of a linear system given by its
// sample step, step(state, x, next, y), in double precision: the step is probed with unit
// vectors for its matrices M, B, C, D, then (zI − M) S = B is solved and Y = C S + D.
template <size_t N, typename Step>
Complex linearResponse(Step step, double omega) {
  using State = std::array<double, N>;
  std::array<std::array<Complex, N + 1>, N> system{};  // rows of [zI − M | B]
  std::array<double, N> c{};
  const Complex z = std::polar(1.0, omega);
  for (size_t col = 0; col < N; ++col) {
    State unit{};
    unit[col] = 1.0;
    State next{};
    step(unit, 0.0, next, c[col]);
    for (size_t row = 0; row < N; ++row) system[row][col] = -next[row];
    system[col][col] += z;
  }
  State next{};
  double d = 0.0;
  step(State{}, 1.0, next, d);
  for (size_t row = 0; row < N; ++row) system[row][N] = next[row];
  // Gaussian elimination with partial pivoting.
  for (size_t col = 0; col < N; ++col) {
    size_t pivot = col;
    for (size_t row = col + 1; row < N; ++row) {
      if (std::abs(system[row][col]) > std::abs(system[pivot][col])) pivot = row;
    }
    std::swap(system[col], system[pivot]);
    for (size_t row = 0; row < N; ++row) {
      if (row == col) continue;
      const Complex factor = system[row][col] / system[col][col];
      for (size_t k = col; k <= N; ++k) system[row][k] -= factor * system[col][k];
    }
  }
  Complex y = d;
  for (size_t i = 0; i < N; ++i) y += c[i] * system[i][N] / system[i][i];
  return y;
}

// The filter's measured response to a cosine of `amplitude` at 2π bin/4096 radians per
// sample: after 16384 samples to settle, the Fourier coefficient over 4096 samples.
Complex measuredResponse(Filter& filter, int bin, float amplitude) {
  constexpr int kSettle = 16384;
  constexpr int kPeriod = 4096;
  const double omega = 2.0 * kPi * bin / kPeriod;
  std::vector<float> buffer(kSettle + kPeriod);
  for (size_t n = 0; n < buffer.size(); ++n) {
    buffer[n] = static_cast<float>(amplitude * std::cos(omega * static_cast<double>(n)));
  }
  renderInBlocks(filter, buffer);
  Complex sum = 0.0;
  for (int n = kSettle; n < kSettle + kPeriod; ++n) {
    sum += static_cast<double>(buffer[n]) * std::polar(1.0, -omega * n);
  }
  return sum * (2.0 / kPeriod) / static_cast<double>(amplitude);
}

TEST(FilterSet, StateVariableCoefficientsFollowCutoffAndResonance) {
  FpModeGuard fpMode;
  struct Case {
    float cutoff, resonance;
    double sampleRate;
  };
  for (const Case& c : {Case{0, 0, 44100}, Case{64, 32, 44100}, Case{100, 64, 44100},
                        Case{127, 128, 44100}, Case{127, 96, 88200}, Case{50, 10, 22050}}) {
    Filter filter = makeFilter(1, c.cutoff, c.resonance, c.sampleRate);
    const double expected = stateVariableF(c.cutoff, 44100.0 / c.sampleRate);
    EXPECT_NEAR(filter.cutoff, expected, expected * 1e-6) << c.cutoff << " " << c.sampleRate;
    EXPECT_EQ(filter.damping, 1.0f - c.resonance / 128.0f) << c.resonance;
  }
  EXPECT_EQ(makeFilter(1, 0, 0).cutoff, 0x1p-10f);
  EXPECT_EQ(makeFilter(1, 64, 0).cutoff, 0x1p-5f);
  EXPECT_NEAR(makeFilter(1, 127, 0).cutoff, 0.9473, 5e-5);
  EXPECT_NEAR(makeFilter(1, 127, 0, 88200).cutoff, 0.9473 / 2, 5e-5);
}

TEST(FilterSet, ModeIsRoundedAndEachFamilyKeepsTheOtherFamilysCoefficients) {
  FpModeGuard fpMode;
  const SynthRates rates = ratesFor(kOutputSampleRate);
  Filter filter{};
  init(filter);
  filter.cutoff = filter.damping = -1.0f;
  filter.ladderPole = filter.ladderGain = filter.ladderFeedback = -2.0f;

  const auto ladder = values(FilterValues{.mode = 6.4f, .cutoff = 100.0f, .resonance = 64.0f});
  set(filter, ladder, rates);
  EXPECT_EQ(filter.mode, 6);
  EXPECT_EQ(filter.cutoff, -1.0f);
  EXPECT_EQ(filter.damping, -1.0f);
  const Ladder expected = ladderCoefficients(100, 64);
  EXPECT_NEAR(filter.ladderPole, expected.a, 1e-6);
  EXPECT_NEAR(filter.ladderGain, expected.g, 1e-7);
  EXPECT_NEAR(filter.ladderFeedback, expected.k, expected.k * 1e-6);

  const auto stateVariable = values(
      FilterValues{.mode = 2.5f, .cutoff = 64.0f, .resonance = 32.0f});  // ties round to even
  set(filter, stateVariable, rates);
  EXPECT_EQ(filter.mode, 2);
  EXPECT_EQ(filter.cutoff, 0x1p-5f);
  EXPECT_EQ(filter.damping, 0.75f);
  EXPECT_NEAR(filter.ladderFeedback, expected.k, expected.k * 1e-6);

  for (float mode : {3.5f, 7.0f, 12.0f}) {
    const auto params = values(FilterValues{.mode = mode, .cutoff = 0.0f, .resonance = 128.0f});
    set(filter, params, rates);
    EXPECT_EQ(filter.mode, std::lrint(mode)) << mode;
  }
  EXPECT_EQ(filter.damping, 0.0f);  // from mode 4
  // Modes from 6 up prepare the ladder; cutoff 0 and full resonance give the largest feedback.
  const Ladder bottom = ladderCoefficients(0, 128);
  EXPECT_NEAR(filter.ladderFeedback, bottom.k, bottom.k * 1e-6);
  EXPECT_NEAR(filter.ladderFeedback, 15.2, 0.01);
}

TEST(FilterSet, LadderCoefficientsFollowTheirClosedForms) {
  FpModeGuard fpMode;
  struct Case {
    float cutoff, resonance;
    double sampleRate;
  };
  for (const Case& c : {Case{0, 0, 44100}, Case{64, 32, 44100}, Case{100, 64, 44100},
                        Case{127, 128, 44100}, Case{127, 128, 88200}}) {
    const Filter filter = makeFilter(7, c.cutoff, c.resonance, c.sampleRate);
    const Ladder expected = ladderCoefficients(c.cutoff, c.resonance, 44100.0 / c.sampleRate);
    EXPECT_NEAR(filter.ladderGain, expected.g, expected.g * 1e-6) << c.cutoff;
    EXPECT_NEAR(filter.ladderPole, expected.a, 1e-6) << c.cutoff;
    EXPECT_NEAR(filter.ladderFeedback, expected.k, expected.k * 1e-6 + 1e-9) << c.cutoff;
  }
}

// The steady state of the state-variable filter for a constant input x, guard g included.
// With F and q, two passes return to the same low-pass l and band-pass b when
// F (b + b1) = g and the two high-pass values cancel, h1 + h2 = 0 (b1 is the band after the
// first pass). Solving gives b = (2g/F − gF − qg)/(4 − 2qF − F²), b1 = g/F − b,
// h1 = (b1 − b)/F and l = x + g − q b1 + h1. The outputs: l, b, h2 = −h1, h2 + l, h2 + b + l.
std::array<double, 6> stateVariableSteadyState(double x, double f, double q) {
  const double g = 0x1p-18;
  const double b = (2.0 * g / f - g * f - q * g) / (4.0 - 2.0 * q * f - f * f);
  const double b1 = g / f - b;
  const double h1 = (b1 - b) / f;
  const double l = x + g - q * b1 + h1;
  return {x, l, b, -h1, l - h1, l + b - h1};
}

TEST(Filter, StateVariableOfAConstantSettlesOnItsSteadyState) {
  for (float cutoff : {0.0f, 40.0f, 64.0f, 127.0f}) {
    for (int mode = 1; mode <= 5; ++mode) {
      Filter filter = makeFilter(static_cast<float>(mode), cutoff, 32);
      std::vector<float> buffer(44100, 0.5f);
      renderInBlocks(filter, buffer);
      const double f = stateVariableF(cutoff);
      const double expected = stateVariableSteadyState(0.5, f, 0.75)[static_cast<size_t>(mode)];
      // The rounding of the states near 0.5 (3e-8 at most per step) is divided by F in the
      // steady state.
      const double tolerance = std::max(2e-8 / f, 2e-7);
      EXPECT_NEAR(buffer.back(), expected, tolerance) << "mode " << mode << " cutoff " << cutoff;
      if (mode == 1) {
        // The low-pass passes the constant, shifted by the guard by less than 0.002.
        EXPECT_NEAR(buffer.back(), 0.5f, cutoff > 0 ? 2e-4 : 2e-3) << cutoff;
      }
    }
  }
}

// The state-variable filter's response to cosines below, near and above its cutoff matches
// the transfer function of two state-variable passes per sample, for each output.
TEST(Filter, StateVariableModesFollowTheirTransferFunctions) {
  FpModeGuard fpMode;
  struct Setting {
    float cutoff, resonance;
  };
  for (const Setting& setting : {Setting{64, 64}, Setting{100, 96}}) {
    const double f = stateVariableF(setting.cutoff);
    const double q = 1.0 - setting.resonance / 128.0;
    for (int mode = 1; mode <= 5; ++mode) {
      const auto step = [f, q, mode](const std::array<double, 2>& s, double x,
                                     std::array<double, 2>& next, double& y) {
        double low = s[0];
        double band = s[1];
        double high = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
          low += f * band;
          high = x - q * band - low;
          band += f * high;
        }
        next = {low, band};
        const double outputs[6] = {0, low, band, high, high + low, high + band + low};
        y = outputs[mode];
      };
      for (int bin : {4, 41, 120, 290, 900, 1800}) {
        Filter filter = makeFilter(static_cast<float>(mode), setting.cutoff, setting.resonance);
        const Complex expected = linearResponse<2>(step, 2.0 * kPi * bin / 4096.0);
        const Complex measured = measuredResponse(filter, bin, 0.5f);
        EXPECT_LT(std::abs(measured - expected), 1e-4 * std::max(1.0, std::abs(expected)))
            << "mode " << mode << " cutoff " << setting.cutoff << " bin " << bin << ": " << measured
            << " vs " << expected;
      }
    }
  }
}

// The steady state of the ladder for a constant input x, guard g included: every stage
// holds s = (x + g − k r + x)/2, the last stage n = a r + (1 − a) s before the clip and
// r = n − n³/6 − g after it. Solved for n by bisection.
double ladderSteadyState(double x, const Ladder& ladder) {
  const double g = 0x1p-18;
  const auto clip = [g](double n) { return n - n * n * n / 6.0 - g; };
  const auto excess = [&](double n) {
    const double s = x + g / 2.0 - ladder.k * clip(n) / 2.0;
    return n - ladder.a * clip(n) - (1.0 - ladder.a) * s;
  };
  double low = 0.0;
  double high = 1.0;
  for (int i = 0; i < 100; ++i) {
    const double middle = (low + high) / 2.0;
    (excess(middle) > 0.0 ? high : low) = middle;
  }
  return clip(low);
}

TEST(Filter, LadderOfAConstantSettlesOnItsFixedPoint) {
  struct Case {
    float cutoff, resonance;
    double near;  // the settled low-pass, to three places
  };
  for (const Case& c : {Case{100, 0, 0.426}, Case{100, 64, 0.114}, Case{50, 32, -1.0}}) {
    const double expected = ladderSteadyState(0.5, ladderCoefficients(c.cutoff, c.resonance));
    if (c.near >= 0.0) {
      EXPECT_NEAR(expected, c.near, 5e-4);
    }
    for (int mode : {6, 7}) {
      Filter filter = makeFilter(static_cast<float>(mode), c.cutoff, c.resonance);
      std::vector<float> buffer(2 * 44100, 0.5f);
      renderInBlocks(filter, buffer);
      const double output = mode == 6 ? expected : 0.5 - expected;
      EXPECT_NEAR(buffer.back(), output, 1e-6)
          << "mode " << mode << " cutoff " << c.cutoff << " resonance " << c.resonance;
    }
  }
}

// For small signals the clip x − x³/6 is nearly the identity, and the ladder follows the
// transfer function of two linear ladder steps per sample.
TEST(Filter, LadderFollowsItsLinearTransferFunctionForSmallSignals) {
  FpModeGuard fpMode;
  struct Setting {
    float cutoff, resonance;
  };
  for (const Setting& setting : {Setting{64, 64}, Setting{100, 64}, Setting{120, 0}}) {
    const Ladder ladder = ladderCoefficients(setting.cutoff, setting.resonance);
    for (int mode : {6, 7}) {
      // The state: previous input, then the four stages.
      const auto step = [&ladder, mode](const std::array<double, 5>& s, double x,
                                        std::array<double, 5>& next, double& y) {
        const auto [a, g, k] = ladder;
        next = s;
        for (int run = 0; run < 2; ++run) {
          const double u = x - k * next[4];
          const double n1 = a * next[1] + g * (u + next[0]);
          const double n2 = a * next[2] + g * (next[1] + n1);
          const double n3 = a * next[3] + g * (next[2] + n2);
          const double n4 = a * next[4] + g * (next[3] + n3);
          next = {x, n1, n2, n3, n4};
        }
        y = mode == 6 ? next[4] : x - next[4];
      };
      for (int bin : {4, 41, 120, 290, 900, 1800}) {
        Filter filter = makeFilter(static_cast<float>(mode), setting.cutoff, setting.resonance);
        const Complex expected = linearResponse<5>(step, 2.0 * kPi * bin / 4096.0);
        const Complex measured = measuredResponse(filter, bin, 1e-3f);
        EXPECT_LT(std::abs(measured - expected), 2e-4 * std::max(1.0, std::abs(expected)))
            << "mode " << mode << " cutoff " << setting.cutoff << " bin " << bin << ": " << measured
            << " vs " << expected;
      }
    }
  }
}

// Bypass, and the mode values beyond the eight designs, which render as Bypass.
TEST(Filter, BypassCopiesOrLeavesTheBufferAlone) {
  for (float mode : {0.0f, 8.0f, 13.0f, 255.0f}) {
    Filter filter = makeFilter(mode, 64, 64);
    filter.svfLow = 0.25f;
    filter.ladderStage4 = 0.125f;
    const std::vector<float> input = {0.5f, -1.0f, 0.25f, 3.0f, -0.125f};
    std::vector<float> output(input.size(), 9.0f);
    render(filter, input.data(), output.data(), static_cast<uint32_t>(input.size()));
    EXPECT_EQ(output, input) << mode;
    std::vector<float> inPlace = input;
    render(filter, inPlace.data(), inPlace.data(), static_cast<uint32_t>(inPlace.size()));
    EXPECT_EQ(inPlace, input) << mode;
    EXPECT_EQ(filter.svfLow, 0.25f) << mode;
    EXPECT_EQ(filter.svfBand, 0.0f) << mode;
    EXPECT_EQ(filter.ladderStage4, 0.125f) << mode;
  }
}

// With stride 2, a filter given the buffer start filters the left side and one given the
// start plus one float the right side; each side comes out as a mono filter would give it,
// and the other side is left alone.
TEST(Filter, StrideTwoFiltersOneSideOfAStereoBuffer) {
  constexpr uint32_t kFrames = 300;
  std::vector<float> left(kFrames), right(kFrames), stereo(2 * kFrames);
  for (uint32_t n = 0; n < kFrames; ++n) {
    left[n] = std::sin(0.05f * static_cast<float>(n));
    right[n] = n % 7 < 3 ? 0.8f : -0.3f;
    stereo[2 * n] = left[n];
    stereo[2 * n + 1] = right[n];
  }
  for (float mode : {3.0f, 6.0f}) {
    for (int side = 0; side < 2; ++side) {
      std::vector<float> expected = side == 0 ? left : right;
      Filter mono = makeFilter(mode, 90, 80);
      render(mono, expected.data(), expected.data(), kFrames);

      Filter filter = makeFilter(mode, 90, 80);
      filter.stride = 2;
      std::vector<float> output(2 * kFrames, 7.0f);
      render(filter, stereo.data() + side, output.data() + side, kFrames);
      std::vector<float> inPlace = stereo;
      Filter filter2 = makeFilter(mode, 90, 80);
      filter2.stride = 2;
      render(filter2, inPlace.data() + side, inPlace.data() + side, kFrames);
      for (uint32_t n = 0; n < kFrames; ++n) {
        ASSERT_EQ(output[2 * n + side], expected[n]) << mode << " side " << side << " " << n;
        ASSERT_EQ(output[2 * n + 1 - side], 7.0f) << mode << " side " << side << " " << n;
        ASSERT_EQ(inPlace[2 * n + side], expected[n]) << mode << " side " << side << " " << n;
        ASSERT_EQ(inPlace[2 * n + 1 - side], stereo[2 * n + 1 - side]) << n;
      }
    }
  }
}

// The two families keep separate states, so a switch from the ladder back to the
// state-variable filter carries on from where the latter stood; init clears only states.
TEST(Filter, FamiliesKeepTheirStatesAcrossModeChangesAndInitClearsThem) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  Filter filter = makeFilter(1, 64, 0);
  std::vector<float> buffer(8192, 0.5f);
  renderInBlocks(filter, buffer);
  const float lowState = filter.svfLow;
  EXPECT_NEAR(lowState, 0.5f, 1e-4);

  const auto ladder = values(FilterValues{.mode = 6, .cutoff = 64, .resonance = 0});
  set(filter, ladder, rates);
  std::vector<float> block(128, -0.5f);
  render(filter, block.data(), block.data(), 128);
  EXPECT_EQ(filter.svfLow, lowState);
  EXPECT_LT(filter.ladderStage4, -0.1f);

  const auto lowPass = values(FilterValues{.mode = 1, .cutoff = 64, .resonance = 0});
  set(filter, lowPass, rates);
  float sample = 0.5f;
  render(filter, &sample, &sample, 1);
  EXPECT_NEAR(sample, 0.5f, 1e-4);

  filter.stride = 2;
  init(filter);
  EXPECT_EQ(filter.svfLow, 0.0f);
  EXPECT_EQ(filter.svfBand, 0.0f);
  EXPECT_EQ(filter.ladderInput, 0.0f);
  EXPECT_EQ(filter.ladderStage1, 0.0f);
  EXPECT_EQ(filter.ladderStage2, 0.0f);
  EXPECT_EQ(filter.ladderStage3, 0.0f);
  EXPECT_EQ(filter.ladderStage4, 0.0f);
  EXPECT_EQ(filter.stride, 1);
  EXPECT_EQ(filter.mode, 1);
  EXPECT_EQ(filter.cutoff, 0x1p-5f);
  EXPECT_EQ(filter.damping, 1.0f);
}

// A filter that runs away (a ladder driven far past the clip's turning point, or any family
// fed a sample that is not a number) is cleared at the end of the block and writes silence
// for it; the next block then sounds exactly as from a new filter.
TEST(Filter, ARunawayIsClearedAndSilencedForItsBlock) {
  FpModeGuard fpMode;
  struct Case {
    const char* name;
    float mode;
    float input;  // every sample of the runaway block
  };
  const Case cases[] = {
      {"ladder driven to runaway", 6, 8.0f}, {"ladder high-pass driven to runaway", 7, 8.0f},
      {"ladder fed NaN", 6, std::nanf("")},  {"state-variable fed infinity", 1, INFINITY},
      {"peak fed NaN", 5, std::nanf("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filter filter = makeFilter(c.mode, 127, 127);
    std::vector<float> block(128, c.input);
    render(filter, block.data(), block.data(), 128);
    for (float s : block) ASSERT_EQ(s, 0.0f);
    for (float state : {filter.svfLow, filter.svfBand, filter.ladderInput, filter.ladderStage1,
                        filter.ladderStage2, filter.ladderStage3, filter.ladderStage4}) {
      EXPECT_EQ(state, 0.0f);
    }
    Filter fresh = makeFilter(c.mode, 127, 127);
    std::vector<float> after(128, 0.25f), expected(128, 0.25f);
    render(filter, after.data(), after.data(), 128);
    render(fresh, expected.data(), expected.data(), 128);
    EXPECT_EQ(after, expected);
  }
}

// The state-variable recursion is stable while F² + 2qF < 4: a cutoff beyond that edge (a raw
// byte above 128, or a low sample rate) is held just inside it; values within the edge pass.
TEST(Filter, StateVariableCutoffIsHeldInsideItsStableRange) {
  for (float q : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const double edge = std::sqrt(double{q} * q + 4.0) - q;  // 2 … 1.236
    const double held = stableStateVariableCutoff(32.0f, q);
    EXPECT_LT(held * held + 2.0 * q * held, 4.0) << q;
    EXPECT_GT(held, 0.998 * edge) << q;
    EXPECT_EQ(stableStateVariableCutoff(1.0f, q), 1.0f) << q;  // cutoff 128 at 44100 Hz
    EXPECT_EQ(stableStateVariableCutoff(0.25f, q), 0.25f) << q;
  }
  // Bytes far out of range (cutoff 255, resonance 255) settle on noise instead of growing.
  FpModeGuard fpMode;
  for (float mode : {1.0f, 5.0f}) {
    Filter filter = makeFilter(mode, 255, 255);
    std::vector<float> noise(44100);
    uint32_t state = 1;
    for (float& s : noise) s = bipolarRandom(state = nextRandom(state));
    renderInBlocks(filter, noise);
    float peak = 0.0f;
    for (float s : noise) peak = std::fmax(peak, std::fabs(s));
    EXPECT_LT(peak, 1000.0f) << mode;
  }
}

}  // namespace
}  // namespace qlt
