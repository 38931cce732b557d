// Voices side by side in lanes: every lane width the processor runs must give exactly the bits
// of the scalar path (width 1), for the filters and DC filters on their own and for whole
// random patches rendered through the synthesizer.
#include "synth/dsp/voice_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/dc_filter_lanes.h"
#include "synth/dsp/filter_lanes.h"
#include "synth/dsp/lanes.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

namespace param = test::param;

constexpr uint32_t kBlock = 128;
// A block of no multiple of 4 samples, so that the moves into and out of the lanes run their
// tail as well.
constexpr uint32_t kOddBlock = 131;

// The lane widths above 1 that this processor runs.
std::vector<int> laneWidths() {
  std::vector<int> widths;
  for (int width : {kNarrowLanes, kWideLanes}) {
    if (width <= supportedLaneWidth()) widths.push_back(width);
  }
  return widths;
}

// Lane counts at `width` from a single lane up to the most a routine takes: one vector part
// or wholly filled, two, three (run as four) and four vectors.
std::vector<int> laneCounts(int width) {
  std::vector<int> counts;
  for (int lanes : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 23, 24, 31, 32}) {
    if (lanes <= kMaxVectors * width) counts.push_back(lanes);
  }
  return counts;
}

// Equal bits, or both not a number: a block holding a NaN is silenced or never mixed, so its
// payload is never heard.
bool sameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

void expectSameFilter(const Filter& lanes, const Filter& scalar) {
  EXPECT_TRUE(sameBits(lanes.svfLow, scalar.svfLow));
  EXPECT_TRUE(sameBits(lanes.svfBand, scalar.svfBand));
  EXPECT_TRUE(sameBits(lanes.ladderInput, scalar.ladderInput));
  EXPECT_TRUE(sameBits(lanes.ladderStage1, scalar.ladderStage1));
  EXPECT_TRUE(sameBits(lanes.ladderStage2, scalar.ladderStage2));
  EXPECT_TRUE(sameBits(lanes.ladderStage3, scalar.ladderStage3));
  EXPECT_TRUE(sameBits(lanes.ladderStage4, scalar.ladderStage4));
}

// Each lane mode with 1 … kMaxVectors × width filters of random settings
// (cutoff and resonance bytes up to 255, so that some ladders run away and are cleared mid-test
// while their neighbours play on), fed random blocks with now and then a burst or a NaN in one
// lane, in place and between buffers, against render on a copy of each filter.
TEST(FilterLanes, EveryModeGivesTheScalarBitsInEveryLane) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  std::mt19937 random(17);
  std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<float> block(kOddBlock * kMaxLanes);
  for (int width : laneWidths()) {
    for (int mode = 1; mode <= 7; ++mode) {
      for (int lanes : laneCounts(width)) {
        for (bool inPlace : {true, false}) {
          SCOPED_TRACE(testing::Message() << "width " << width << ", mode " << mode << ", " << lanes
                                          << " lanes, in place " << inPlace);
          std::array<Filter, kMaxLanes> laneFilters{}, scalarFilters{};
          for (int l = 0; l < lanes; ++l) {
            init(laneFilters[l]);
            const float params[FilterParams::kCount] = {static_cast<float>(mode),
                                                        static_cast<float>(byte(random)),
                                                        static_cast<float>(byte(random))};
            set(laneFilters[l], std::span<const float, FilterParams::kCount>(params), rates);
            scalarFilters[l] = laneFilters[l];
          }
          std::vector<std::vector<float>> in(lanes, std::vector<float>(kOddBlock));
          std::vector<std::vector<float>> out(lanes, std::vector<float>(kOddBlock));
          std::vector<std::vector<float>> expected(lanes, std::vector<float>(kOddBlock));
          for (int round = 0; round < 25; ++round) {
            Filter* filters[kMaxLanes];
            const float* inputs[kMaxLanes];
            float* outputs[kMaxLanes];
            for (int l = 0; l < lanes; ++l) {
              for (float& s : in[l]) s = sample(random);
              if (round % 7 == 3) in[l][l] = 3.0e4f;  // a burst
              if (round == 20 && l == 1) in[l][5] = std::numeric_limits<float>::quiet_NaN();
              render(scalarFilters[l], in[l].data(), expected[l].data(), kOddBlock);
              filters[l] = &laneFilters[l];
              inputs[l] = in[l].data();
              outputs[l] = inPlace ? in[l].data() : out[l].data();
            }
            renderLanes(filters, inputs, outputs, lanes, width, kOddBlock, block.data());
            for (int l = 0; l < lanes; ++l) {
              for (uint32_t n = 0; n < kOddBlock; ++n) {
                ASSERT_TRUE(sameBits(outputs[l][n], expected[l][n]))
                    << "round " << round << ", lane " << l << ", sample " << n << ": "
                    << outputs[l][n] << " against " << expected[l][n];
              }
              expectSameFilter(laneFilters[l], scalarFilters[l]);
            }
          }
        }
      }
    }
  }
}

TEST(DcFilterLanes, GiveTheScalarBitsInEveryLane) {
  const SynthRates rates = ratesFor(kOutputSampleRate);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> block(kOddBlock * kMaxLanes);
  for (int width : laneWidths()) {
    for (int lanes : laneCounts(width)) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", " << lanes << " lanes");
      std::array<DcFilter, kMaxLanes> laneFilters{}, scalarFilters{};
      std::vector<std::vector<float>> buffers(lanes, std::vector<float>(kOddBlock));
      std::vector<std::vector<float>> expected(lanes, std::vector<float>(kOddBlock));
      for (int round = 0; round < 20; ++round) {
        DcFilter* filters[kMaxLanes];
        float* outputs[kMaxLanes];
        for (int l = 0; l < lanes; ++l) {
          // An offset signal, then silence from round 10 on: the decay towards rest.
          for (float& s : buffers[l]) s = round < 10 ? 0.25f * l + sample(random) : 0.0f;
          renderMono(scalarFilters[l], buffers[l].data(), expected[l].data(), kOddBlock, rates);
          filters[l] = &laneFilters[l];
          outputs[l] = buffers[l].data();
        }
        renderMonoLanes(filters, outputs, lanes, width, kOddBlock, rates, block.data());
        for (int l = 0; l < lanes; ++l) {
          for (uint32_t n = 0; n < kOddBlock; ++n) {
            ASSERT_EQ(std::bit_cast<uint32_t>(buffers[l][n]),
                      std::bit_cast<uint32_t>(expected[l][n]))
                << "round " << round << ", lane " << l << ", sample " << n;
          }
          EXPECT_EQ(std::bit_cast<uint32_t>(laneFilters[l].leftInput),
                    std::bit_cast<uint32_t>(scalarFilters[l].leftInput));
          EXPECT_EQ(std::bit_cast<uint32_t>(laneFilters[l].leftOutput),
                    std::bit_cast<uint32_t>(scalarFilters[l].leftOutput));
        }
      }
    }
  }
}

// 16 random patches, one per channel, that between them use every oscillator wave, filter
// mode, routing and voice distortion mode, with random modulation (modes included, so that a
// channel's voices split across filter modes) and a few bytes beyond 127.
std::vector<uint8_t> randomBank(std::mt19937& random) {
  std::uniform_int_distribution<int> value(0, 127), wide(0, 255), number(0, 87);
  std::vector<test::TestPatch> patches(kChannelCount);
  for (int p = 0; p < kChannelCount; ++p) {
    test::TestPatch& patch = patches[p];
    for (int n = 0; n < PatchLayout::kParameterCount; ++n) {
      patch.set(n, static_cast<uint8_t>(value(random)));
    }
    for (int k = 0; k < 3; ++k) patch.set(number(random), static_cast<uint8_t>(wide(random)));
    patch.polyphony = 8;
    for (int osc = 0; osc < 3; ++osc) {
      patch.set(param::osc(osc, OscillatorParams::kWave), static_cast<uint8_t>((p + osc) % 8));
    }
    patch.set(param::kFilter1Mode, static_cast<uint8_t>(p % 8));
    patch.set(param::kFilter2Mode, static_cast<uint8_t>((3 * p + 1) % 8));
    patch.set(param::kFilterRouting, static_cast<uint8_t>(p % 3));
    patch.set(param::kVoiceDistMode, static_cast<uint8_t>(p % 12));
    // Loud enough to be heard, quick enough to come and go within the test.
    patch.set(param::kEnv1Attack, 5).set(param::kEnv1Depth, 127).set(param::kEnv1Release, 30);
    for (int m = 0; m < 6; ++m) {
      patch.modulate(static_cast<uint8_t>(value(random) % 13), static_cast<uint8_t>(value(random)),
                     static_cast<uint8_t>(number(random)));
    }
    patch.modulate(ModSource::Velocity, static_cast<uint8_t>(value(random)), param::kFilter1Mode);
    patch.modulate(ModSource::Note, static_cast<uint8_t>(value(random)), param::kFilter2Mode);
  }
  return test::buildPatchBank(patches);
}

std::vector<uint8_t> openGlobals() {
  std::vector<uint8_t> g(GlobalParams::kCount, 0);
  g[test::global::kDelayMix] = 64;  // delay bypassed
  g[test::global::kHighCut] = 127;  // high cut open
  return g;
}

// A random block of messages: notes on and off on random channels, controllers, now and then
// a program change.
std::vector<uint8_t> randomMessages(std::mt19937& random) {
  std::uniform_int_distribution<int> channel(0, kChannelCount - 1), data(0, 127), pick(0, 9);
  std::vector<uint8_t> bytes;
  for (int k = 0; k < 3; ++k) {
    const auto ch = static_cast<uint8_t>(channel(random));
    const int what = pick(random);
    if (what < 5) {
      bytes.insert(bytes.end(), {uint8_t(0x90 | ch), uint8_t(24 + data(random) % 72),
                                 uint8_t(1 + data(random) % 127)});
    } else if (what < 8) {
      bytes.insert(bytes.end(), {uint8_t(0x80 | ch), uint8_t(24 + data(random) % 72), 0});
    } else if (what < 9) {
      bytes.insert(bytes.end(), {uint8_t(0xB0 | ch), uint8_t(1 + data(random) % 7),
                                 static_cast<uint8_t>(data(random))});
    } else {
      bytes.insert(bytes.end(), {uint8_t(0xC0 | ch), static_cast<uint8_t>(channel(random))});
    }
  }
  bytes.push_back(0xFD);
  return bytes;
}

// The same random song through the scalar path and through the lanes, block by block: the
// output, every voice's own block and every voice's filter and DC filter states.
TEST(VoiceLanes, RandomPatchesRenderTheScalarBitsAtEveryLaneWidth) {
  constexpr int kBlocks = 1500;
  for (int width : laneWidths()) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    std::mt19937 random(1234);
    const std::vector<uint8_t> bank = randomBank(random);
    const std::vector<uint8_t> globals = openGlobals();
    std::array<std::unique_ptr<Synth>, 2> synths{std::make_unique<Synth>(),
                                                 std::make_unique<Synth>()};
    for (int s = 0; s < 2; ++s) {
      Synth& synth = *synths[s];
      Synth::fixSeeds(synth, 99);
      ASSERT_EQ(Synth::setLaneWidth(synth, s == 0 ? kScalarLanes : width),
                s == 0 ? kScalarLanes : width);
      Synth::initialise(synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
      Synth::setGlobals(synth, globals.data());
      ASSERT_EQ(synth.laneWidth, s == 0 ? kScalarLanes : width);  // kept across initialise
    }
    std::array<std::vector<float>, 2> out{std::vector<float>(2 * kBlock),
                                          std::vector<float>(2 * kBlock)};
    double energy = 0.0;
    for (int b = 0; b < kBlocks; ++b) {
      const std::vector<uint8_t> messages = randomMessages(random);
      for (int s = 0; s < 2; ++s) {
        Synth::processMessages(*synths[s], messages.data(), static_cast<uint32_t>(messages.size()));
        Synth::render(*synths[s], out[s].data(), kBlock, nullptr, 0);
      }
      for (uint32_t i = 0; i < 2 * kBlock; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(out[0][i]), std::bit_cast<uint32_t>(out[1][i]))
            << "block " << b << ", sample " << i;
        energy += static_cast<double>(out[0][i]) * out[0][i];
      }
      const Synth& scalar = *synths[0];
      const Synth& lanes = *synths[1];
      for (int v = 0; v < Synth::kVoices; ++v) {
        ASSERT_EQ(scalar.voiceChannel[v], lanes.voiceChannel[v]);
        for (uint32_t n = 0; n < kBlock; ++n) {
          ASSERT_TRUE(sameBits(scalar.voiceMono[v][n], lanes.voiceMono[v][n]))
              << "block " << b << ", voice " << v << ", sample " << n;
        }
        expectSameFilter(lanes.voices[v].filter1, scalar.voices[v].filter1);
        expectSameFilter(lanes.voices[v].filter2, scalar.voices[v].filter2);
        EXPECT_TRUE(
            sameBits(lanes.voices[v].dcFilter.leftOutput, scalar.voices[v].dcFilter.leftOutput));
      }
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(energy, 1.0);  // the song is heard, not silence compared with silence
  }
}

// The width a host asks for is narrowed to what the processor runs; 0 is the default.
TEST(VoiceLanes, TheWidthIsOneFourOrEightAndNoWiderThanTheProcessorRuns) {
  auto synth = std::make_unique<Synth>();
  const int supported = supportedLaneWidth();
  EXPECT_EQ(Synth::setLaneWidth(*synth, kScalarLanes), kScalarLanes);
  EXPECT_EQ(Synth::setLaneWidth(*synth, kNarrowLanes), std::min(kNarrowLanes, supported));
  EXPECT_EQ(Synth::setLaneWidth(*synth, kWideLanes), std::min(kWideLanes, supported));
  EXPECT_EQ(Synth::setLaneWidth(*synth, 0), defaultLaneWidth());
  EXPECT_EQ(Synth::setLaneWidth(*synth, 3), defaultLaneWidth());
#if defined(__x86_64__)
  EXPECT_GE(supported, kNarrowLanes);  // SSE2 is part of every x86-64 processor
#endif
}

}  // namespace
}  // namespace qlt
