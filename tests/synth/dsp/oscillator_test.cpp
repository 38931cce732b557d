// Tests of the oscillator unit: its parameter mapping and pitch, the sine modes against std::sin,
// the noise against its filter written out, the aux buses, ring modulation and block rendering.
// The two band-limited waves have their own file, oscillator_wave_test.cpp.
// One file past 400 lines: every test drives the unit through the same rig, oscillator_rig.h.
#include "synth/dsp/oscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/math.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/synth/dsp/oscillator_rig.h"

namespace qlt {
namespace {

using test::kCycle;
using test::makeOsc;
using test::renderInto;
using Params = test::OscParams;
constexpr double kTwoPiD = 6.283185307179586;

// ---------------------------------------------------------------------------------------------
// set and updatePitch

TEST(OscillatorSet, MapsModeRingPitchGainAndColour) {
  FpModeGuard fpMode;
  const Oscillator osc = makeOsc(
      {.wave = 2.5f, .ring = 3.4f, .semitones = 76, .fine = 96, .colour = 64, .level = 100}, 60.0f);
  EXPECT_EQ(osc.mode, 2);  // nearest, ties to even
  EXPECT_EQ(osc.ringMod, 3);
  EXPECT_EQ(osc.pitchOffset, 12.25f);  // 12 semitones plus 32/128
  EXPECT_EQ(osc.gain, 0.78125f);
  EXPECT_EQ(osc.shapeThreshold, 0x80000000u);
  EXPECT_FLOAT_EQ(osc.noiseDamping, 1.0f - std::sqrt(0.5f));

  const Oscillator low = makeOsc({.semitones = 0, .fine = 0}, 60.0f);
  EXPECT_EQ(low.pitchOffset, -64.5f);
  const Oscillator high = makeOsc({.semitones = 128, .fine = 128}, 60.0f);
  EXPECT_EQ(high.pitchOffset, 64.5f);
  EXPECT_EQ(makeOsc({.wave = 3.5f}, 60.0f).mode, 4);
  EXPECT_EQ(makeOsc({.level = 0}, 60.0f).gain, 0.0f);
  EXPECT_EQ(makeOsc({.level = 128}, 60.0f).gain, 1.0f);
}

TEST(OscillatorSet, ColourSetsThresholdAndDampingAndSaturatesAt128) {
  FpModeGuard fpMode;
  struct Case {
    float colour;
    uint32_t threshold;
    float damping;
  };
  for (const Case& c : {Case{0, 0u, 1.0f}, Case{1, 0x02000000u, 1.0f - std::sqrt(0.0078125f)},
                        Case{32, 0x40000000u, 0.5f}, Case{64, 0x80000000u, 1.0f - 0.70710677f},
                        Case{96, 0xC0000000u, 1.0f - std::sqrt(0.75f)},
                        Case{127, 0xFE000000u, 1.0f - std::sqrt(0.9921875f)},
                        // w = 1: 2^31 saturates to 0x80000000, which the shift turns into 0.
                        Case{128, 0u, 0.0f}}) {
    const Oscillator osc = makeOsc({.colour = c.colour}, 60.0f);
    EXPECT_EQ(osc.shapeThreshold, c.threshold) << c.colour;
    EXPECT_FLOAT_EQ(osc.noiseDamping, c.damping) << c.colour;
  }
}

TEST(OscillatorPitch, IncrementFollowsNoteAndOffsetAndSaturates) {
  FpModeGuard fpMode;
  const double middleC = 261.6255798 * 2147483648.0 / 44100.0;
  EXPECT_EQ(makeOsc({}, 60.0f).increment, 12740060u);
  EXPECT_EQ(makeOsc({.semitones = 76}, 60.0f).increment, 2u * 12740060u);
  EXPECT_EQ(makeOsc({.semitones = 52}, 72.0f).increment, 12740060u);
  EXPECT_EQ(makeOsc({}, 48.0f).increment, 12740060u / 2);
  // Fine tune 128 is half a semitone up, 0 half a semitone down.
  EXPECT_NEAR(makeOsc({.fine = 128}, 60.0f).increment, middleC * std::pow(2.0, 0.5 / 12), 2.0);
  EXPECT_NEAR(makeOsc({.fine = 0}, 60.0f).increment, middleC * std::pow(2.0, -0.5 / 12), 2.0);
  // Note 69 sounds at 220 Hz: 220 × 2^32 ÷ 44100 per sample.
  EXPECT_NEAR(makeOsc({}, 69.0f).increment, 220.0 * kCycle / 44100.0, 3.0);
  // At and above half the sample rate the increment is 2^31.
  EXPECT_EQ(makeOsc({.semitones = 128}, 100.0f).increment, 0x80000000u);
  EXPECT_EQ(makeOsc({.semitones = 128, .fine = 128}, 127.0f).increment, 0x80000000u);
  // The same pitch at 88200 Hz takes half the step.
  EXPECT_EQ(makeOsc({}, 72.0f, 0, 88200.0).increment, 12740060u);
}

TEST(OscillatorPitch, NoiseCutoffFollowsTheOffsetNotTheNote) {
  FpModeGuard fpMode;
  EXPECT_EQ(makeOsc({}, 60.0f).noiseCutoff, 0.03125f);  // curve10(0.5) = 2^−5
  EXPECT_EQ(makeOsc({}, 100.0f).noiseCutoff, 0.03125f);
  EXPECT_EQ(makeOsc({.semitones = 0, .fine = 64}, 60.0f).noiseCutoff, 0.0009765625f);  // 2^−10
  EXPECT_EQ(makeOsc({.semitones = 128, .fine = 64}, 60.0f).noiseCutoff, 1.0f);
  EXPECT_FLOAT_EQ(makeOsc({.semitones = 76, .fine = 96}, 30.0f).noiseCutoff,
                  static_cast<float>(std::exp2(10.0 * (76.25 / 128.0 - 1.0))));
  EXPECT_EQ(makeOsc({}, 60.0f, 0, 88200.0).noiseCutoff, 0.015625f);  // × srRatio
}

TEST(OscillatorPitch, UpdatePitchReadsTheNoteTheVoiceWrote) {
  FpModeGuard fpMode;
  const SynthRates rates = ratesFor(kOutputSampleRate);
  Oscillator osc = makeOsc({.semitones = 64}, 48.0f);
  EXPECT_EQ(osc.increment, 12740060u / 2);
  osc.note = 72.0f;  // as at note-on
  updatePitch(osc, rates);
  EXPECT_EQ(osc.increment, 2u * 12740060u);
  EXPECT_EQ(osc.noiseCutoff, 0.03125f);
  osc.pitchOffset = -12.0f;
  updatePitch(osc, rates);
  EXPECT_EQ(osc.increment, 12740060u);
}

TEST(OscillatorInit, SeedsByIndexAndClearsPhaseAndNoise) {
  for (int index : {0, 1, 2}) {
    Oscillator osc{};
    osc.phase = 123;
    osc.noiseLow = 1.0f;
    osc.noiseBand = -1.0f;
    osc.gain = 0.5f;
    init(osc, index);
    EXPECT_EQ(osc.phase, 0u);
    EXPECT_EQ(osc.noiseLow, 0.0f);
    EXPECT_EQ(osc.noiseBand, 0.0f);
    EXPECT_EQ(osc.gain, 0.5f);  // untouched
    EXPECT_EQ(osc.randomState,
              (std::array<uint32_t, 3>{0xdeadbeefu, 0xbaadf00du, 0xd3adc0deu}[index]));
  }
}

// ---------------------------------------------------------------------------------------------
// Sine and Fm

TEST(OscillatorSine, IsTheSineOfThePhaseAtGainG) {
  FpModeGuard fpMode;
  for (float note : {40.0f, 97.0f, 150.0f}) {
    Oscillator osc = makeOsc({.wave = 3, .level = 80}, note);
    osc.phase = 0x0badcafeu;
    uint32_t phase = osc.phase;
    const std::vector<float> out = renderInto(osc, std::vector<float>(700, 0.0f));
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], 0.625 * std::sin(kTwoPiD * (phase / kCycle)), 1e-5) << i;
      phase += osc.increment;
    }
    EXPECT_EQ(osc.phase, phase);
  }
  // Quarter points of the cycle: approxSin's 0.9999935 at the peaks.
  Oscillator osc = makeOsc({.wave = 3, .level = 128}, 60.0f);
  osc.increment = 0x40000000u;
  const std::vector<float> out = renderInto(osc, std::vector<float>(4, 0.0f));
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[1], 0.9999935f);
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(out[3], -0.9999935f);
}

TEST(OscillatorFm, OverSilenceIsASineOfGainG) {
  FpModeGuard fpMode;
  Oscillator osc = makeOsc({.wave = 5, .level = 96}, 64.0f);
  osc.phase = 0x70000000u;
  uint32_t phase = osc.phase;
  const std::vector<float> out = renderInto(osc, std::vector<float>(1000, 0.0f));
  double highest = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], 0.75 * std::sin(kTwoPiD * (phase / kCycle)), 1e-5) << i;
    highest = std::max<double>(highest, out[i]);
    phase += osc.increment;
  }
  EXPECT_NEAR(highest, 0.75, 1e-3);
  EXPECT_EQ(osc.phase, phase);
}

// The buffer value m shifts the phase by 2m cycles, and the result replaces it.
TEST(OscillatorFm, TheBufferShiftsThePhaseTwoCyclesPerUnit) {
  FpModeGuard fpMode;
  for (float m : {0.25f, -0.125f, 0.7f, -1.3f}) {
    Oscillator osc = makeOsc({.wave = 5, .level = 128}, 70.0f);
    uint32_t phase = osc.phase;
    const std::vector<float> out = renderInto(osc, std::vector<float>(500, m));
    for (size_t i = 0; i < out.size(); ++i) {
      const double expected = std::sin(kTwoPiD * (2.0 * m + phase / kCycle));
      ASSERT_NEAR(out[i], expected, 2e-5) << m << " " << i;
      phase += osc.increment;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Noise

// The noise filter written out once more, step by step: the reference for the oscillator.
std::vector<float> referenceNoise(uint32_t seed, float g, float cutoff, float damping, size_t n) {
  std::vector<float> out;
  float low = 0.0f, band = 0.0f;
  uint32_t s = seed;
  for (size_t i = 0; i < n; ++i) {
    s = s * 196314165u + 907633515u;
    const float white = std::bit_cast<float>((s >> 9) | 0x40000000u) - 3.0f;
    low += cutoff * band;
    const float high = white - damping * band - low;
    band += cutoff * high;
    out.push_back(g * (damping * (high + low) + band));
  }
  return out;
}

TEST(OscillatorNoise, IsTheSameOnEveryRun) {
  FpModeGuard fpMode;
  const Params p{.wave = 4, .semitones = 70, .colour = 90, .level = 100};
  Oscillator first = makeOsc(p, 60.0f, 1);
  Oscillator second = makeOsc(p, 60.0f, 1);
  const std::vector<float> a = renderInto(first, std::vector<float>(2000, 0.0f));
  const std::vector<float> b = renderInto(second, std::vector<float>(2000, 0.0f));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, referenceNoise(0xbaadf00du, 0.78125f, first.noiseCutoff, first.noiseDamping, 2000));
  // Each oscillator of a voice has its own seed.
  Oscillator other = makeOsc(p, 60.0f, 2);
  EXPECT_NE(a, renderInto(other, std::vector<float>(2000, 0.0f)));
  // After init the sequence starts over; the phase never moves.
  init(first, 1);
  EXPECT_EQ(renderInto(first, std::vector<float>(2000, 0.0f)), a);
  EXPECT_EQ(first.phase, 0u);
}

// With colour 0 the damping is 1 and the filter's parts sum back to its input plus F times its
// high-pass part (the band state is updated before the output): nearly white noise.
TEST(OscillatorNoise, Colour0IsNearlyWhite) {
  FpModeGuard fpMode;
  Oscillator osc = makeOsc({.wave = 4, .colour = 0, .level = 64}, 60.0f, 0);
  const std::vector<float> out = renderInto(osc, std::vector<float>(3000, 0.0f));
  uint32_t s = 0xdeadbeefu;
  double sum = 0.0, sumSquares = 0.0;
  for (float v : out) {
    s = nextRandom(s);
    ASSERT_NEAR(v, 0.5f * bipolarRandom(s), 0.5f * 4.0f * osc.noiseCutoff);
    sum += v;
    sumSquares += v * v;
  }
  EXPECT_NEAR(sum / out.size(), 0.0, 0.02);
  EXPECT_NEAR(sumSquares / out.size(), 0.25 / 3.0, 0.01);  // about uniform on [−g, g)
}

// Rising colour lowers the damping: the output concentrates around the cutoff (2^−5 at pitch
// 64, about 225 Hz), so neighbouring samples become strongly correlated.
TEST(OscillatorNoise, HighColourIsAResonantBand) {
  FpModeGuard fpMode;
  auto correlation = [](const std::vector<float>& x) {
    double same = 0.0, next = 0.0;
    for (size_t i = 1; i < x.size(); ++i) {
      same += double(x[i]) * x[i];
      next += double(x[i]) * x[i - 1];
    }
    return next / same;
  };
  Oscillator white = makeOsc({.wave = 4, .colour = 0}, 60.0f);
  Oscillator band = makeOsc({.wave = 4, .colour = 120}, 60.0f);
  EXPECT_LT(std::abs(correlation(renderInto(white, std::vector<float>(8192, 0.0f)))), 0.05);
  EXPECT_GT(correlation(renderInto(band, std::vector<float>(8192, 0.0f))), 0.98);
}

// ---------------------------------------------------------------------------------------------
// Aux buses, Off, ring modulation, mode bits, blocks

std::vector<float> busSamples(size_t frames, float scale) {
  std::vector<float> bus(2 * frames);
  for (size_t i = 0; i < bus.size(); ++i) bus[i] = scale * std::sin(0.37f * float(i) + scale);
  return bus;
}

std::vector<float> ramp(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 0.3f + 0.01f * float(i % 97) - 0.5f * float(i % 2);
  return x;
}

TEST(OscillatorAux, ReplacesTheBufferUnlessRingModulationIsOn) {
  FpModeGuard fpMode;
  const size_t n = 128;
  const std::vector<float> busA = busSamples(n, 0.8f);
  const std::vector<float> busB = busSamples(n, -0.4f);
  const std::vector<float> before = ramp(n);
  for (float wave : {6.0f, 7.0f}) {
    const std::vector<float>& bus = wave == 6.0f ? busA : busB;
    for (float ring : {0.0f, 1.0f}) {
      Oscillator osc = makeOsc({.wave = wave, .ring = ring, .level = 80}, 60.0f);
      const std::vector<float> out = renderInto(osc, before, busA.data(), busB.data());
      for (size_t i = 0; i < n; ++i) {
        const double v = (double(bus[2 * i]) + bus[2 * i + 1]) * 0.625 * 0.6;
        ASSERT_NEAR(out[i], ring != 0.0f ? before[i] * v : v, 1e-6) << wave << " " << i;
      }
    }
  }
}

TEST(OscillatorOff, LeavesTheBufferUntouchedEvenWithRingModulation) {
  FpModeGuard fpMode;
  const std::vector<float> before = ramp(128);
  for (float wave : {0.0f, 8.0f, 16.0f}) {
    for (float ring : {0.0f, 1.0f}) {
      Oscillator osc = makeOsc({.wave = wave, .ring = ring}, 60.0f);
      osc.phase = 77;
      EXPECT_EQ(renderInto(osc, before), before);
      EXPECT_EQ(osc.phase, 77u);
    }
  }
}

// Modes 1 to 4 add their signal v to the buffer, or multiply it by v with ring modulation.
TEST(OscillatorRing, ModesOneToFourAddOrMultiply) {
  FpModeGuard fpMode;
  const std::vector<float> before = ramp(256);
  for (float wave : {1.0f, 2.0f, 3.0f, 4.0f}) {
    const Params plain{.wave = wave, .ring = 0, .colour = 40, .level = 90};
    Oscillator alone = makeOsc(plain, 81.0f);
    const std::vector<float> v = renderInto(alone, std::vector<float>(256, 0.0f));
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.1f) << wave;
    Oscillator adding = makeOsc(plain, 81.0f);
    Params ringed = plain;
    ringed.ring = 1;
    Oscillator multiplying = makeOsc(ringed, 81.0f);
    const std::vector<float> sum = renderInto(adding, before);
    const std::vector<float> product = renderInto(multiplying, before);
    for (size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(sum[i], before[i] + v[i]) << wave << " " << i;
      ASSERT_EQ(product[i], before[i] * v[i]) << wave << " " << i;
    }
  }
}

// Modes 5 to 7 replace the buffer, or multiply it with ring modulation; Fm reads it first.
TEST(OscillatorRing, ModesFiveToSevenReplaceOrMultiply) {
  FpModeGuard fpMode;
  const std::vector<float> before = ramp(128);
  const std::vector<float> busA = busSamples(128, 0.5f);
  const std::vector<float> busB = busSamples(128, 0.9f);
  for (float wave : {5.0f, 6.0f, 7.0f}) {
    Oscillator replacing = makeOsc({.wave = wave, .level = 100}, 66.0f);
    Oscillator multiplying = makeOsc({.wave = wave, .ring = 1, .level = 100}, 66.0f);
    const std::vector<float> v = renderInto(replacing, before, busA.data(), busB.data());
    const std::vector<float> product = renderInto(multiplying, before, busA.data(), busB.data());
    for (size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(product[i], before[i] * v[i]) << wave << " " << i;
    }
    EXPECT_NE(v, before);
  }
}

TEST(OscillatorRender, UsesTheLowThreeBitsOfModeAndBitZeroOfRing) {
  FpModeGuard fpMode;
  const std::vector<float> before = ramp(200);
  Oscillator triSaw = makeOsc({.wave = 1, .ring = 1}, 70.0f);
  Oscillator nine = makeOsc({.wave = 9, .ring = 3}, 70.0f);
  EXPECT_EQ(nine.mode, 9);
  EXPECT_EQ(renderInto(triSaw, before), renderInto(nine, before));
  Oscillator adding = makeOsc({.wave = 3, .ring = 0}, 70.0f);
  Oscillator even = makeOsc({.wave = 11, .ring = 2}, 70.0f);
  EXPECT_EQ(renderInto(adding, before), renderInto(even, before));
}

// Rendering in several blocks gives the same samples and the same state as one pass: phase and
// noise state carry over.
TEST(OscillatorRender, CarriesItsStateAcrossBlocks) {
  FpModeGuard fpMode;
  const std::vector<float> busA = busSamples(384, 0.5f);
  const std::vector<float> busB = busSamples(384, 0.9f);
  const std::vector<float> before = ramp(384);
  for (float wave = 1; wave <= 7; ++wave) {
    const Params p{.wave = wave, .colour = 30, .level = 110};
    Oscillator whole = makeOsc(p, 75.0f, 2);
    whole.phase = 0xfff00000u;
    Oscillator pieces = whole;
    const std::vector<float> once = renderInto(whole, before, busA.data(), busB.data());
    std::vector<float> parts = before;
    uint32_t at = 0;
    for (uint32_t length : {128u, 100u, 28u, 1u, 127u}) {
      render(pieces, parts.data() + at, length, busA.data() + 2 * at, busB.data() + 2 * at);
      at += length;
    }
    ASSERT_EQ(at, 384u);
    EXPECT_EQ(once, parts) << wave;
    EXPECT_EQ(whole.phase, pieces.phase) << wave;
    EXPECT_EQ(whole.randomState, pieces.randomState) << wave;
    EXPECT_EQ(whole.noiseLow, pieces.noiseLow) << wave;
    EXPECT_EQ(whole.noiseBand, pieces.noiseBand) << wave;
    const uint32_t expected = wave == 4 ? 0xfff00000u : 0xfff00000u + 384u * whole.increment;
    EXPECT_EQ(whole.phase, expected) << wave;
  }
}

TEST(OscillatorRender, ACountOfZeroChangesNothing) {
  FpModeGuard fpMode;
  for (float wave = 0; wave <= 7; ++wave) {
    Oscillator osc = makeOsc({.wave = wave}, 60.0f);
    osc.phase = 5;
    float sample = 0.25f;
    render(osc, &sample, 0, nullptr, nullptr);
    EXPECT_EQ(sample, 0.25f);
    EXPECT_EQ(osc.phase, 5u);
  }
}

}  // namespace
}  // namespace qlt
