// Tests of the reverb: its coefficients, its network's delays and gains, decay and damping
// measured on rendered audio, and its stability at every setting.
// One file past 400 lines: every test drives the same 56 kB unit through the same rig and noise.
#include "synth/fx/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace qlt {
namespace {

// The network as drawn: delay lengths per side (combs 1 … 4, all-passes 1 and 2) and the gain
// of each row at decay 63 (single-precision constants).
constexpr std::array<int, 6> kLeftLengths = {1309, 1635, 1811, 1926, 220, 74};
constexpr std::array<int, 6> kRightLengths = {1327, 1631, 1833, 1901, 205, 77};
constexpr std::array<float, 6> kBases = {0.9663846f, 0.9581864f, 0.9537839f,
                                         0.9509332f, 0.9942601f, 0.9980447f};
constexpr float kGuard = 0x1p-18f;

struct Params {
  float decay, damping, bassCut, level;
};

std::array<float, ReverbParams::kCount> values(const Params& p) {
  return test::values(test::ReverbValues{
      .decay = p.decay, .damping = p.damping, .bassCut = p.bassCut, .level = p.level});
}

// The record is 56 kB: kept on the heap.
std::unique_ptr<Reverb> makeReverb(Params p, double sampleRate = 44100.0) {
  auto reverb = std::make_unique<Reverb>();
  init(*reverb);
  set(*reverb, values(p), ratesFor(static_cast<uint32_t>(sampleRate)));
  return reverb;
}

void setParams(Reverb& reverb, Params p, double sampleRate = 44100.0) {
  set(reverb, values(p), ratesFor(static_cast<uint32_t>(sampleRate)));
}

// Uniform noise in [−amplitude, amplitude), from a fixed seed.
std::vector<float> noise(size_t frames, float amplitude, uint32_t seed = 1) {
  std::vector<float> out(frames);
  for (float& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
  }
  return out;
}

// Renders frames `begin` … `end` − 1 of `input` into the interleaved `output` (added), in
// blocks cycling through the sizes `blocks`.
void renderRange(Reverb& reverb, const std::vector<float>& input, std::vector<float>& output,
                 size_t begin, size_t end, const std::vector<uint32_t>& blocks = {128}) {
  ASSERT_EQ(output.size(), 2 * input.size());
  size_t start = begin;
  for (size_t b = 0; start < end; ++b) {
    const auto count =
        static_cast<uint32_t>(std::min<size_t>(blocks[b % blocks.size()], end - start));
    render(reverb, input.data() + start, output.data() + 2 * start, count);
    start += count;
  }
}

void renderInBlocks(Reverb& reverb, const std::vector<float>& input, std::vector<float>& output,
                    const std::vector<uint32_t>& blocks = {128}) {
  renderRange(reverb, input, output, 0, input.size(), blocks);
}

std::vector<float> side(const std::vector<float>& stereo, int s) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t n = 0; n < out.size(); ++n) out[n] = stereo[2 * n + s];
  return out;
}

float peak(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
  float m = 0.0f;
  for (size_t n = from; n < std::min(to, v.size()); ++n) m = std::max(m, std::fabs(v[n]));
  return m;
}

// Index of the first element where `a` and `b` differ bit for bit, or −1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t n = 0; n < a.size(); ++n) {
    if (std::bit_cast<uint32_t>(a[n]) != std::bit_cast<uint32_t>(b[n])) return static_cast<long>(n);
  }
  return -1;
}

// The settings one frame of the model runs with.
struct Settings {
  std::array<float, 6> gains;
  float inputGain, damping, lowCut;
};

// Damping, low cut and input gain from the parameters, at 44100 Hz: p1/128, (p2/128)⁴ and
// p3/128 in double precision (exact for whole parameters) rounded to float once.
Settings settingsFor(const Reverb& reverb, Params p) {
  Settings s{};
  std::copy(std::begin(reverb.gains), std::end(reverb.gains), s.gains.begin());
  const double cut = p.bassCut / 128.0;
  s.inputGain = static_cast<float>(p.level / 128.0);
  s.damping = static_cast<float>(p.damping / 128.0);
  s.lowCut = static_cast<float>(cut * cut * cut * cut);
  return s;
}

struct ModelOutput {
  std::vector<float> allPass;  // the second all-pass's output
  std::vector<float> out;      // after the high-pass
};

// One side of the network written as difference equations over whole signal histories: a
// comb reads its own state of N samples ago, an all-pass its own w of N samples ago, zero
// before the start. Single precision, one operation at a time in the network's order.
ModelOutput model(const std::vector<float>& bus, const std::array<int, 6>& lengths,
                  const std::vector<Settings>& settings) {
  const size_t frames = bus.size();
  std::vector<std::vector<float>> comb(4, std::vector<float>(frames));
  std::vector<std::vector<float>> allPass(2, std::vector<float>(frames));
  ModelOutput result{std::vector<float>(frames), std::vector<float>(frames)};
  float s[4] = {};
  float h = 0.0f;
  for (size_t n = 0; n < frames; ++n) {
    const Settings& p = settings[n];
    const float x = bus[n] * p.inputGain + kGuard;
    for (int k = 0; k < 4; ++k) {
      const size_t delay = static_cast<size_t>(lengths[k]);
      const float delayed = n >= delay ? comb[k][n - delay] : 0.0f;
      const float u = k % 2 == 0 ? p.gains[k] * delayed + x : p.gains[k] * delayed - x;
      s[k] = s[k] + p.damping * (u - s[k]);
      comb[k][n] = s[k];
    }
    float a = s[0] + s[1];
    a = a + s[2];
    a = a + s[3];
    for (int k = 0; k < 2; ++k) {
      const size_t delay = static_cast<size_t>(lengths[4 + k]);
      const float g = p.gains[4 + k];
      const float d = n >= delay ? allPass[k][n - delay] : 0.0f;
      const float w = a + g * d;
      allPass[k][n] = w;
      a = d - g * w;
    }
    result.allPass[n] = a;
    h = h + p.lowCut * (a - h);
    result.out[n] = a - h;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Building the unit: the settings.

TEST(ReverbSet, DecaySetsEveryGainAsAPowerOfItsBase) {
  FpModeGuard fpMode;
  struct Case {
    float decay;
    double sampleRate;
    double exponent;  // (64 / (decay + 1))² × 44100 / rate
  };
  const Case cases[] = {
      {63, 44100, 1.0},      // the bases themselves
      {127, 44100, 0.25},    // fourth roots
      {31, 44100, 4.0},      // fourth powers
      {255, 44100, 0.0625},  // an odd module's byte
      {63, 88200, 0.5},      // a doubled rate: square roots, closer to 1
      {127, 22050, 0.5},     // half the rate: squares
  };
  for (const Case& c : cases) {
    const auto reverb = makeReverb({c.decay, 64, 64, 64}, c.sampleRate);
    for (int k = 0; k < 6; ++k) {
      EXPECT_FLOAT_EQ(reverb->gains[k], static_cast<float>(std::pow(double{kBases[k]}, c.exponent)))
          << "decay " << c.decay << " at " << c.sampleRate << " Hz, gain " << k + 1;
    }
  }
  EXPECT_NEAR(makeReverb({127, 64, 64, 64})->gains[0], 0.991488, 1e-6);

  // Decay 0: exponent 4096, the combs practically silent; the all-passes keep a little.
  const auto at0 = makeReverb({0, 64, 64, 64});
  for (int k = 0; k < 4; ++k) EXPECT_LT(at0->gains[k], 1e-15f) << k + 1;
  for (int k = 4; k < 6; ++k) {
    const double expected = std::pow(double{kBases[k]}, 4096.0);
    EXPECT_NEAR(at0->gains[k], expected, expected * 1e-5) << k + 1;
  }
}

TEST(ReverbSet, DampingBassCutAndLevelAreScaledParameters) {
  FpModeGuard fpMode;
  struct Case {
    Params p;
    double sampleRate;
    float combLowPass, lowCut, inputGain;
  };
  const Case cases[] = {
      {{63, 128, 0, 128}, 44100, 1.0f, 0.0f, 1.0f},
      {{63, 64, 64, 32}, 44100, 0.5f, 1.0f / 16.0f, 0.25f},
      {{63, 0, 128, 0}, 44100, 0.0f, 1.0f, 0.0f},
      {{63, 96, 100, 77},
       44100,
       0.75f,
       static_cast<float>(std::pow(100.0 / 128.0, 4.0)),
       77.0f / 128.0f},
      // Half the coefficients at twice the rate; the level does not follow the rate.
      {{63, 96, 100, 77},
       88200,
       0.375f,
       static_cast<float>(std::pow(100.0 / 128.0, 4.0) / 2.0),
       77.0f / 128.0f},
      // Beyond the scale both one-pole coefficients stop at 1 (no damping, everything cut);
      // the level goes on.
      {{63, 200, 255, 255}, 44100, 1.0f, 1.0f, 255.0f / 128.0f},
      {{63, 129, 140, 128}, 44100, 1.0f, 1.0f, 1.0f},
      {{63, 128, 128, 128}, 22050, 1.0f, 1.0f, 1.0f},  // 2 and 2 before they stop
      {{63, 64, 100, 128},
       22050,
       1.0f,
       static_cast<float>(std::pow(100.0 / 128.0, 4.0) * 2.0),
       1.0f},
  };
  for (const Case& c : cases) {
    const auto reverb = makeReverb(c.p, c.sampleRate);
    SCOPED_TRACE(testing::Message() << "damping " << c.p.damping << ", bass cut " << c.p.bassCut
                                    << ", level " << c.p.level << " at " << c.sampleRate);
    EXPECT_FLOAT_EQ(reverb->combLowPass, c.combLowPass);
    EXPECT_FLOAT_EQ(reverb->lowCut, c.lowCut);
    EXPECT_FLOAT_EQ(reverb->inputGain, c.inputGain);
  }
}

TEST(ReverbSet, SettingsAndReverberationAreKeptApart) {
  FpModeGuard fpMode;
  const Params p{70, 90, 20, 100};
  auto reverb = makeReverb(p);
  const std::vector<float> input = noise(3000, 0.5f);
  std::vector<float> output(2 * input.size());
  renderInBlocks(*reverb, input, output);
  ASSERT_NE(reverb->positions[0], 0);

  // A new setting leaves the running reverberation alone.
  const auto before = std::make_unique<Reverb>(*reverb);
  setParams(*reverb, {20, 10, 100, 5});
  EXPECT_TRUE(std::equal(std::begin(reverb->positions), std::end(reverb->positions),
                         std::begin(before->positions)));
  EXPECT_TRUE(std::equal(std::begin(reverb->combStates), std::end(reverb->combStates),
                         std::begin(before->combStates)));
  EXPECT_TRUE(
      std::equal(std::begin(reverb->lines), std::end(reverb->lines), std::begin(before->lines)));
  setParams(*reverb, p);

  clear(*reverb);
  const auto fresh = makeReverb(p);
  EXPECT_EQ(std::memcmp(reverb.get(), fresh.get(), sizeof(Reverb)), 0);

  init(*reverb);
  const Reverb zero{};
  EXPECT_EQ(std::memcmp(reverb.get(), &zero, sizeof(Reverb)), 0);
}

// ---------------------------------------------------------------------------------------------
// The network.

// An impulse through an undamped network without bass cut: the four combs cancel until the
// first of them returns, then each return passes both all-passes (−g5, then −g6), and each
// all-pass adds its own echo one loop later.
TEST(ReverbRender, ImpulseEchoesAtTheDelayLengths) {
  FpModeGuard fpMode;
  const double g1 = kBases[0], g2 = kBases[1], g3 = kBases[2], g4 = kBases[3];
  const double g5 = kBases[4], g6 = kBases[5];
  constexpr float kImpulse = 1024.0f;  // far above the guard's share, about 4e-6
  auto reverb = makeReverb({63, 128, 0, 128});
  std::vector<float> input(2200, 0.0f);
  input[0] = kImpulse;
  std::vector<float> output(2 * input.size(), 0.0f);
  renderInBlocks(*reverb, input, output, {128, 100, 28, 280, 1, 127});

  for (int s = 0; s < 2; ++s) {
    const std::array<int, 6>& len = s == 0 ? kLeftLengths : kRightLengths;
    const std::vector<float> out = side(output, s);
    SCOPED_TRACE(s == 0 ? "left" : "right");
    for (int n = 0; n < len[0]; ++n) ASSERT_EQ(out[n], 0.0f) << n;
    struct Echo {
      int frame;
      double gain;
    };
    const Echo echoes[] = {
        {len[0], g1 * g5 * g6},                       // comb 1
        {len[0] + len[5], -g1 * g5 * (1 - g6 * g6)},  // comb 1, once round all-pass 2
        {len[0] + len[4], -g1 * g6 * (1 - g5 * g5)},  // comb 1, once round all-pass 1
        {len[1], -g2 * g5 * g6},                      // comb 2, inverted input
        {len[2], g3 * g5 * g6},                       // comb 3
        {len[3], -g4 * g5 * g6},                      // comb 4, inverted input
    };
    for (const Echo& e : echoes) {
      EXPECT_NEAR(out[e.frame], kImpulse * e.gain, 1e-3) << "frame " << e.frame;
    }
    // Nothing but the guard's trace between the first return and the next echo.
    EXPECT_LT(peak(out, len[0] + 1, len[0] + len[5]), 1e-4f);
  }
}

// At another rate the lines keep their lengths in samples: at 88200 Hz (and half the damping)
// the output still starts exactly at the first comb's return.
TEST(ReverbRender, DelayLengthsDoNotFollowTheRate) {
  FpModeGuard fpMode;
  auto reverb = makeReverb({63, 128, 30, 128}, 88200);
  std::vector<float> input(2000, 0.0f);
  input[0] = 1.0f;
  std::vector<float> output(2 * input.size(), 0.0f);
  renderInBlocks(*reverb, input, output);
  for (int s = 0; s < 2; ++s) {
    const int first = (s == 0 ? kLeftLengths : kRightLengths)[0];
    const std::vector<float> out = side(output, s);
    EXPECT_EQ(peak(out, 0, first), 0.0f) << s;
    EXPECT_GT(std::fabs(out[first]), 0.1f) << s;
  }
}

// The whole network against the difference equations, bit for bit, through blocks of many
// sizes, every line wrapping several times, and a change of settings on the way; the output
// is added to what the buffer held.
TEST(ReverbRender, FollowsTheDifferenceEquationsExactly) {
  FpModeGuard fpMode;
  const Params first{80, 100, 40, 90};
  const Params second{45, 70, 12, 128};
  constexpr size_t kFrames = 9000;
  constexpr size_t kSwitch = 4608;  // a block boundary: 36 × 128
  const std::vector<float> input = noise(kFrames, 0.8f);
  std::vector<float> output = noise(2 * kFrames, 0.25f, 7);
  const std::vector<float> before = output;

  auto reverb = makeReverb(first);
  std::vector<Settings> settings(kFrames, settingsFor(*reverb, first));
  renderRange(*reverb, input, output, 0, kSwitch, {128, 100, 28, 280, 1, 127});
  setParams(*reverb, second);
  std::fill(settings.begin() + kSwitch, settings.end(), settingsFor(*reverb, second));
  renderRange(*reverb, input, output, kSwitch, kFrames);

  for (int s = 0; s < 2; ++s) {
    const ModelOutput expected = model(input, s == 0 ? kLeftLengths : kRightLengths, settings);
    std::vector<float> sum(kFrames);
    for (size_t n = 0; n < kFrames; ++n) sum[n] = before[2 * n + s] + expected.out[n];
    EXPECT_EQ(firstDifference(side(output, s), sum), -1) << (s == 0 ? "left" : "right");
    EXPECT_GT(peak(expected.out), 0.1f);
  }
}

// Damping 0: the comb states never move, so no input reaches the output any more; what the
// lines hold goes on sounding unchanged whatever comes in.
TEST(ReverbRender, DampingZeroLetsNoNewInputThrough) {
  FpModeGuard fpMode;
  // From silence: nothing at all comes out, however loud the input.
  {
    auto reverb = makeReverb({63, 0, 30, 128});
    const std::vector<float> input = noise(5000, 1.0f);
    std::vector<float> output(2 * input.size(), 0.0f);
    renderInBlocks(*reverb, input, output);
    EXPECT_EQ(peak(output), 0.0f);
    for (float state : reverb->combStates) EXPECT_EQ(state, 0.0f);
  }
  // With a reverberation running: two copies, one fed silence and one fed noise, sound the
  // same once damping is 0.
  auto quiet = makeReverb({63, 100, 30, 128});
  const std::vector<float> history = noise(3000, 0.7f);
  std::vector<float> scratch(2 * history.size());
  renderInBlocks(*quiet, history, scratch);
  auto loud = std::make_unique<Reverb>(*quiet);
  setParams(*quiet, {63, 0, 30, 128});
  setParams(*loud, {63, 0, 30, 128});
  const std::array<float, 8> states = std::to_array(quiet->combStates);

  const std::vector<float> silence(4000, 0.0f);
  const std::vector<float> input = noise(4000, 1.0f, 3);
  std::vector<float> quietOut(2 * silence.size(), 0.0f);
  std::vector<float> loudOut(2 * input.size(), 0.0f);
  renderInBlocks(*quiet, silence, quietOut);
  renderInBlocks(*loud, input, loudOut);
  EXPECT_EQ(firstDifference(quietOut, loudOut), -1);
  EXPECT_GT(peak(quietOut), 0.01f);  // the held reverberation still sounds
  EXPECT_EQ(std::to_array(loud->combStates), states);
}

// Level 0: only the guard constant enters. Without bass cut the output settles at the guard's
// steady level through the combs, 2^−18 × (1/(1 − g1) − 1/(1 − g2) + 1/(1 − g3) − 1/(1 − g4))
// (the all-passes pass a steady level unchanged): the output is the all-pass output. With
// bass cut the high-pass removes that level and the output decays to silence.
TEST(ReverbRender, LevelZeroLeavesOnlyTheGuardsSteadyLevel) {
  FpModeGuard fpMode;
  constexpr float kDecay = 10.0f;  // exponent (64/11)², a short tail
  const double exponent = std::pow(64.0 / 11.0, 2.0);
  double steady = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double g = std::pow(double{kBases[k]}, exponent);
    steady += (k % 2 == 0 ? 1.0 : -1.0) / (1.0 - g);
  }
  steady *= std::ldexp(1.0, -18);

  constexpr size_t kLoud = 128 * 40;
  constexpr size_t kFrames = 128 * 700;  // 2 s
  const std::vector<float> input = noise(kFrames, 1.0f);
  for (const float bassCut : {0.0f, 32.0f}) {
    SCOPED_TRACE(testing::Message() << "bass cut " << bassCut);
    auto reverb = makeReverb({kDecay, 64, bassCut, 100});
    std::vector<float> output(2 * kFrames, 0.0f);
    // A loud start, then level 0 with the input still coming.
    renderRange(*reverb, input, output, 0, kLoud);
    setParams(*reverb, {kDecay, 64, bassCut, 0});
    renderRange(*reverb, input, output, kLoud, kFrames);
    const std::vector<float> left = side(output, 0);
    const std::vector<float> right = side(output, 1);
    ASSERT_GT(peak(left, 0, kLoud), 0.1f);
    for (int state = 0; state < 8; ++state) EXPECT_NE(reverb->combStates[state], 0.0f);

    if (bassCut == 0.0f) {
      // The high-pass state never leaves 0; the output is the all-pass output.
      EXPECT_EQ(reverb->highPass[0], 0.0f);
      EXPECT_EQ(reverb->highPass[1], 0.0f);
      EXPECT_NEAR(left.back(), steady, steady * 1e-4);
      EXPECT_NEAR(right.back(), steady, steady * 1e-4);
      EXPECT_LT(peak(left, kFrames - 128) - steady, steady * 1e-4);
    } else {
      // About −200 dB by the last block.
      EXPECT_LT(peak(left, kFrames - 128), 1e-10f);
      EXPECT_LT(peak(right, kFrames - 128), 1e-10f);
    }
  }
}

// Bass cut 0: with the high-pass at rest, the output is the all-pass output of the network's
// equations, sample for sample.
TEST(ReverbRender, BassCutZeroPassesTheAllPassOutput) {
  FpModeGuard fpMode;
  const Params p{90, 110, 0, 128};
  const std::vector<float> input = noise(5000, 0.6f, 11);
  std::vector<float> output(2 * input.size(), 0.0f);
  auto reverb = makeReverb(p);
  renderInBlocks(*reverb, input, output);
  const std::vector<Settings> settings(input.size(), settingsFor(*reverb, p));
  for (int s = 0; s < 2; ++s) {
    const ModelOutput expected = model(input, s == 0 ? kLeftLengths : kRightLengths, settings);
    EXPECT_EQ(firstDifference(side(output, s), expected.allPass), -1) << s;
    EXPECT_EQ(reverb->highPass[s], 0.0f);
  }
}

// Bass cut 128: the high-pass state takes the all-pass output at every sample, and nothing
// but rounding residue is left.
TEST(ReverbRender, BassCutFullLeavesNothing) {
  FpModeGuard fpMode;
  auto reverb = makeReverb({90, 110, 128, 128});
  const std::vector<float> input = noise(5000, 0.6f, 11);
  std::vector<float> output(2 * input.size(), 0.0f);
  renderInBlocks(*reverb, input, output);
  EXPECT_LT(peak(output), 1e-6f);
}

// Settings beyond the scale (bytes up to 255 from an odd module) and low sample rates keep the
// network stable: loud noise for a second, then silence for two, and the output stays finite,
// within bounds and smaller at the end than while the noise played.
TEST(ReverbRender, OddSettingsStayBounded) {
  FpModeGuard fpMode;
  struct Case {
    Params p;
    double sampleRate;
  };
  const Case cases[] = {
      {{63, 255, 0, 128}, 44100},    // damping 255: the loops' low-pass would lift ×250 per pass
      {{63, 64, 255, 128}, 44100},   // bass cut 255: the high-pass would grow ×15 per sample
      {{63, 128, 128, 128}, 22050},  // damping and bass cut 128 at half the rate: both 2
      {{90, 200, 20, 255}, 22050},  {{255, 255, 255, 255}, 44100}, {{127, 140, 20, 128}, 44100},
  };
  constexpr size_t kNoise = 44100;
  constexpr size_t kFrames = 3 * 44100;
  std::vector<float> input = noise(kFrames, 1.0f, 5);
  std::fill(input.begin() + kNoise, input.end(), 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "decay " << c.p.decay << ", damping " << c.p.damping << ", bass cut "
                 << c.p.bassCut << ", level " << c.p.level << " at " << c.sampleRate << " Hz");
    auto reverb = makeReverb(c.p, c.sampleRate);
    std::vector<float> output(2 * kFrames, 0.0f);
    renderInBlocks(*reverb, input, output);
    EXPECT_TRUE(
        std::all_of(output.begin(), output.end(), [](float v) { return std::isfinite(v); }));
    const float loud = peak(output, 0, 2 * kNoise);
    EXPECT_LT(loud, 1e3f);
    EXPECT_LE(peak(output, 2 * kFrames - 2 * 4410), loud);
  }
}

// ---------------------------------------------------------------------------------------------
// Underflow.

// The smallest normal float above 2^−126: halved (level 64) it needs one bit more than a
// denormal holds, so the product underflows.
constexpr float kTiny = 0x1.000002p-126f;

// Underflow raised by the code around the reverb, in the processor's status flags.
void raiseUnderflow() {
  volatile float small = 1e-30f;
  volatile float product = small * small;
  (void)product;
}

bool underflowFlag() { return std::fetestexcept(FE_UNDERFLOW) != 0; }

// A block whose arithmetic underflows ends with `clear`: its own output stands, and the next
// block starts from silence with the same settings. A block without underflow keeps the
// reverberation, also when the caller's underflow flag was already set; the caller's flag is
// left as it was either way.
TEST(ReverbRender, UnderflowInABlockClearsTheReverberation) {
  FpModeGuard fpMode;
  const Params p{63, 100, 30, 64};
  auto reverb = makeReverb(p);
  const std::vector<float> history = noise(128 * 30, 0.9f);
  std::vector<float> scratch(2 * history.size());
  renderInBlocks(*reverb, history, scratch);
  const auto ringing = std::make_unique<Reverb>(*reverb);

  std::vector<float> block(128, 0.0f);
  std::vector<float> out(256, 0.0f);

  // No underflow, though the caller's flag is set: nothing is cleared, the flag stays set.
  std::feclearexcept(FE_ALL_EXCEPT);
  raiseUnderflow();
  ASSERT_TRUE(underflowFlag());
  render(*reverb, block.data(), out.data(), 128);
  EXPECT_TRUE(underflowFlag());
  EXPECT_NE(reverb->positions[0], 0);
  EXPECT_NE(reverb->combStates[0], 0.0f);
  EXPECT_GT(peak(out), 0.01f);

  // One tiny sample: the block still sounds, then everything but the settings is cleared;
  // the caller's clear flag stays clear.
  *reverb = *ringing;
  std::feclearexcept(FE_ALL_EXCEPT);
  block[57] = kTiny;
  std::fill(out.begin(), out.end(), 0.0f);
  render(*reverb, block.data(), out.data(), 128);
  EXPECT_FALSE(underflowFlag());
  EXPECT_GT(peak(out), 0.01f);
  const auto fresh = makeReverb(p);
  EXPECT_EQ(std::memcmp(reverb.get(), fresh.get(), sizeof(Reverb)), 0);

  // The next block starts from silence: the guard alone enters and the combs cancel.
  block[57] = 0.0f;
  std::fill(out.begin(), out.end(), 0.0f);
  render(*reverb, block.data(), out.data(), 128);
  EXPECT_EQ(peak(out), 0.0f);
}

// Inside the network too: at 88200 Hz decay 0 gives comb gains below the smallest normal
// float (comb 2's is 2^−126.2). Their products underflow as soon as the comb lines return
// what they took in, 1631 and 1635 frames on, and that block ends with `clear`.
TEST(ReverbRender, UnderflowInsideTheNetworkClearsToo) {
  FpModeGuard fpMode;
  const Params p{0, 100, 30, 128};
  auto reverb = makeReverb(p, 88200);
  ASSERT_GT(reverb->gains[1], 0.0f);
  ASSERT_LT(reverb->gains[1], 0x1p-126f);
  const std::vector<float> input = noise(128 * 13, 0.9f);
  std::vector<float> output(2 * input.size(), 0.0f);
  renderRange(*reverb, input, output, 0, 128 * 12);  // up to frame 1535
  EXPECT_EQ(reverb->positions[1], 1536);
  renderRange(*reverb, input, output, 128 * 12, 128 * 13);  // frames 1536 … 1663
  const auto fresh = makeReverb(p, 88200);
  EXPECT_EQ(std::memcmp(reverb.get(), fresh.get(), sizeof(Reverb)), 0);
}

}  // namespace
}  // namespace qlt
