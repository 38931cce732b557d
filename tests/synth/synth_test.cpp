/*
 * Tests of the synthesizer instance on its own, with no patch bank: setup, seeds, rate constants,
 * block rendering and the queries the host calls. makeSynth builds every instance through
 * initialise at a chosen sample rate. Several tests call render once to compute a block, overwrite
 * that block's mix with fillBlock's pattern, and then check which frames later calls deliver. This
 * works because render computes a whole block at a time and hands out the rest of it on later
 * calls, with blockFramesLeft counting what remains.
 */
#include "synth/synth.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/math.h"
#include "synth/parameter_layout.h"

namespace qlt {
namespace {

// Passing a null bank of size 0 gives an instance without patches, so any block rendered here is
// silent.
std::unique_ptr<Synth> makeSynth(uint32_t rate = kOutputSampleRate) {
  auto synth = std::make_unique<Synth>();
  Synth::initialise(*synth, nullptr, 0, rate);
  return synth;
}

TEST(Synth, FixedSeedsRepeatAndSurviveInitialise) {
  auto synth = makeSynth();
  Synth::fixSeeds(*synth, 42);
  // The first value drawn after fixSeeds is the fixed seed itself; the second must differ, so the
  // sequence advances.
  const uint32_t first = nextSeed(*synth), second = nextSeed(*synth);
  EXPECT_EQ(first, 42u);
  EXPECT_NE(second, first);
  // A rewind keeps the host's choice and starts the sequence again: the voices' LFOs take
  // the same seeds every time, the first two going to voice 0.
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  EXPECT_EQ(synth->voices[0].lfo1.randomState, 42u);
  EXPECT_EQ(synth->voices[0].lfo2.randomState, second);
  // Voice 63's second LFO is the last one seeded, so matching it after a second initialise shows
  // the whole sequence repeats.
  const uint32_t last = synth->voices[63].lfo2.randomState;
  Synth::initialise(*synth, nullptr, 0, kOutputSampleRate);
  EXPECT_EQ(synth->voices[0].lfo1.randomState, 42u);
  EXPECT_EQ(synth->voices[63].lfo2.randomState, last);
}

TEST(Synth, BlockLengthFollowsTheSampleRate) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {44100, 128}, {22050, 64}, {32000, 93}, {48000, 140}, {96000, 279}};
  for (auto [rate, length] : cases) {
    const auto synth = makeSynth(rate);
    EXPECT_EQ(synth->rates.blockLength, length) << rate;
    EXPECT_EQ(synth->rates.blockLengthInv, 1.0f / static_cast<float>(length)) << rate;
  }
}

TEST(Synth, RateConstantsAt44100) {
  const auto synth = makeSynth();
  const SynthRates& r = synth->rates;
  EXPECT_EQ(r.middleCIncrement, 12740060.0f);
  // At the reference rate of 44100 Hz the ratio is 1 and the block is 128 frames, so
  // blockLengthInv is 1 ÷ 128.
  EXPECT_EQ(r.srRatio, 1.0f);
  EXPECT_NEAR(r.boostSin, 0.0213698f, 1e-7f);
  EXPECT_NEAR(r.boostCos, 0.9997717f, 1e-7f);
  EXPECT_NEAR(r.dcCoefficient, 0.9971429f, 1e-7f);
  EXPECT_EQ(r.blockLengthInv, 0.0078125f);
}

TEST(Synth, InitialiseClearsAndSetsUpTheInstance) {
  auto synth = makeSynth();
  // These fields are dirtied first so that the second initialise has to reset them rather than
  // merely keep them at their starting values.
  synth->voiceChannel[3] = 2;
  synth->meterMode = MeterMode::MeanSquare;
  synth->channelState[4][2] = 99;
  synth->runningStatus = 0x90;
  const uint8_t bank[4] = {};
  Synth::initialise(*synth, bank, 4, kOutputSampleRate);
  EXPECT_EQ(synth->patchBank, bank);
  EXPECT_EQ(synth->patchBankSize, 4u);
  EXPECT_EQ(synth->meterMode, MeterMode::Peak);
  EXPECT_EQ(synth->runningStatus, 0u);
  EXPECT_EQ(synth->blockFramesLeft, 0u);
  for (int v = 0; v < Synth::kVoices; ++v) EXPECT_EQ(synth->voiceChannel[v], -1);
  uint32_t programs[kChannelCount];
  Synth::channelPrograms(*synth, programs);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    EXPECT_EQ(programs[ch], 0u);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(synth->channelState[ch][c], 0);
    EXPECT_EQ(synth->channelState[ch][7], 127);
    // Each channel's chorus ring must point into the instance's own delay storage, whose index
    // mask keeps positions in 0 … 2047.
    EXPECT_EQ(synth->channels[ch].chorus.ringL, synth->channelDelayLines[ch][0]);
    EXPECT_EQ(synth->channels[ch].chorus.mask, 2047u);
  }
  EXPECT_EQ(synth->master.delay.ringR, synth->masterDelayLines[1]);
  EXPECT_EQ(synth->master.delay.mask, 32767u);
  // Equal sizes mean the host can allocate an instance from instanceSize alone.
  EXPECT_EQ(Synth::instanceSize(), sizeof(Synth));
}

// Puts a recognisable pattern into the current block, as if the block had rendered it:
// frame i is (i + 1000, −(i + 1000)).
void fillBlock(Synth& synth) {
  for (uint32_t i = 0; i < synth.rates.blockLength; ++i) {
    // The values start at 1000 so that they cannot be confused with the zeros of a silent block.
    synth.mainMix[2 * i] = static_cast<float>(i + 1000);
    synth.mainMix[2 * i + 1] = -static_cast<float>(i + 1000);
  }
}

TEST(Synth, RenderCutsTimeIntoBlocks) {
  auto synth = makeSynth();
  std::vector<float> out(200, -1.0f);
  Synth::render(*synth, out.data(), 100, nullptr, 0);
  // The first call computes one 128-frame block and uses 100 frames, leaving 28.
  EXPECT_EQ(synth->blockFramesLeft, 28u);
  fillBlock(*synth);
  // The second call delivers the rest of that block, then 72 frames of a new one.
  Synth::render(*synth, out.data(), 100, nullptr, 0);
  // The remaining 28 frames come from the filled block (frames 100 … 127, hence 1100 + i). A new
  // block is then computed for the other 72 frames, leaving 128 − 72 = 56. Without globals that
  // block is silent.
  EXPECT_EQ(synth->blockFramesLeft, 56u);
  for (int i = 0; i < 28; ++i) {
    EXPECT_EQ(out[2 * i], 1100.0f + i) << i;
    EXPECT_EQ(out[2 * i + 1], -1100.0f - i) << i;
  }
  for (int i = 28; i < 100; ++i) EXPECT_EQ(out[2 * i], 0.0f) << i;
}

TEST(Synth, MessagesBetweenCallsLeaveTheComputedBlockAlone) {
  auto synth = makeSynth();
  std::vector<float> out(2 * 100);
  Synth::render(*synth, out.data(), 100, nullptr, 0);
  fillBlock(*synth);
  const uint8_t messages[] = {0xC0, 0x05, 0xB0, 0x07, 0x10, 0x90, 0x3C, 0x64, 0xFD};
  Synth::processMessages(*synth, messages, sizeof messages);
  // Processing messages must not recompute or restart the block that is already half delivered.
  EXPECT_EQ(synth->blockFramesLeft, 28u);
  Synth::render(*synth, out.data(), 28, nullptr, 0);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(out[2 * i], 1100.0f + i) << i;
}

TEST(Synth, OutputLayouts) {
  struct Case {
    const char* name;
    bool split;
    uint32_t add;
  };
  for (const Case c : {Case{"interleaved", false, 0}, Case{"interleaved add", false, 1},
                       Case{"split", true, 0}, Case{"split add", true, 7}}) {
    auto synth = makeSynth();
    float first[2];
    // Rendering one frame leaves 127 frames of the block, so the next call reads frames 1 … 127 of
    // the pattern, which is 1001 + i.
    Synth::render(*synth, first, 1, nullptr, 0);
    fillBlock(*synth);
    std::vector<float> left(2 * 127, 0.5f), right(127, 0.25f);
    Synth::render(*synth, left.data(), 127, c.split ? right.data() : nullptr, c.add);
    // A nonzero add value makes render add to what the buffers already hold (0.5 on the left, 0.25
    // on the right) instead of overwriting it.
    const float base = c.add ? 0.5f : 0.0f;
    for (int i = 0; i < 127; ++i) {
      const float l = 1001.0f + i, r = -1001.0f - i;
      if (c.split) {
        ASSERT_EQ(left[i], l + base) << c.name << " " << i;
        ASSERT_EQ(right[i], r + (c.add ? 0.25f : 0.0f)) << c.name << " " << i;
      } else {
        ASSERT_EQ(left[2 * i], l + base) << c.name << " " << i;
        ASSERT_EQ(left[2 * i + 1], r + base) << c.name << " " << i;
      }
    }
    if (c.split) {
      // Only the left samples went to `out`: the rest of it is untouched.
      for (int i = 127; i < 254; ++i) ASSERT_EQ(left[i], 0.5f) << c.name << " " << i;
    }
  }
}

TEST(Synth, ZeroFramesComputesNothing) {
  auto synth = makeSynth();
  float out[2] = {3.0f, 4.0f};
  Synth::render(*synth, out, 0, nullptr, 0);
  // With zero frames requested, no block is computed and the output is not written.
  EXPECT_EQ(synth->blockFramesLeft, 0u);
  EXPECT_EQ(out[0], 3.0f);
}

TEST(Synth, SilentBeforeGlobalsAreSet) {
  auto synth = makeSynth();
  std::vector<float> out(2 * 1000, 1.0f);
  Synth::render(*synth, out.data(), 1000, nullptr, 0);
  // Until setGlobals is called, every rendered sample and the master meters read exactly zero.
  for (float v : out) ASSERT_EQ(v, 0.0f);
  float l = 1, r = 1;
  Synth::masterLevels(*synth, l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
}

TEST(Synth, GlobalsAreStoredAsFloats) {
  auto synth = makeSynth();
  uint8_t globals[GlobalParams::kCount];
  for (int i = 0; i < GlobalParams::kCount; ++i) globals[i] = static_cast<uint8_t>(i * 11);
  Synth::setGlobals(*synth, globals);
  for (int i = 0; i < GlobalParams::kCount; ++i) EXPECT_EQ(synth->globalParameters[i], i * 11.0f);
}

TEST(Synth, SpeechTextsKeepTheFirst64References) {
  auto synth = makeSynth();
  static const uint8_t text[] = "ah";
  const uint8_t* table[256] = {};
  table[0] = text;
  table[63] = text + 1;
  table[64] = text;
  Synth::setSpeechTexts(*synth, table);
  SpeechSynth& speech = synth->speech;
  EXPECT_EQ(speech.texts[0], text);
  EXPECT_EQ(speech.texts[63], text + 1);
  // The reading position starts at text 0 as soon as the texts are handed over.
  EXPECT_EQ(speech.textPos, text);
}

TEST(Synth, VoiceCountsPerChannel) {
  auto synth = makeSynth();
  synth->voiceChannel[0] = 2;
  synth->voiceChannel[7] = 2;
  synth->voiceChannel[63] = 2;
  synth->voiceChannel[10] = 5;
  uint32_t counts[kChannelCount + 1];
  Synth::voiceCounts(*synth, counts);
  EXPECT_EQ(counts[2], 3u);
  EXPECT_EQ(counts[5], 1u);
  EXPECT_EQ(counts[0], 0u);
  // The extra last slot holds the total over all channels: 3 on channel 2 plus 1 on channel 5
  // gives 4. Voices left at −1 by initialise are not counted.
  EXPECT_EQ(counts[kChannelCount], 4u);
}

TEST(Synth, ChannelsWithoutVoicesReportNoLevel) {
  auto synth = makeSynth();
  // The meter values are planted by hand; a channel with no voices must report zero even so.
  synth->channelMeters[4][0] = 0.7f;
  synth->channelMeters[4][1] = 0.6f;
  float out[2];
  Synth::render(*synth, out, 1, nullptr, 0);
  float l = 1, r = 1;
  Synth::channelLevels(*synth, 4, l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
}

TEST(Synth, CallersFloatingPointModeIsRestored) {
  auto synth = makeSynth();
  const int saved = std::fegetround();
  std::fesetround(FE_UPWARD);
  float out[2 * 10];
  Synth::render(*synth, out, 10, nullptr, 0);
  // Render and processMessages may change the rounding mode while they work, but the caller's mode
  // must be back in force when they return.
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  const uint8_t messages[] = {0x90, 0x3C, 0x64, 0xFD};
  Synth::processMessages(*synth, messages, sizeof messages);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(saved);
}

TEST(Synth, RateConstantsDoNotDependOnTheCallersRounding) {
  const int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    const auto at44100 = makeSynth(44100);
    const auto at48000 = makeSynth(48000);
    // The caller's mode is restored before the checks, so only the instance construction runs
    // under the altered rounding.
    std::fesetround(saved);
    EXPECT_EQ(at44100->rates.blockLength, 128u) << mode;
    EXPECT_EQ(at48000->rates.blockLength, 140u) << mode;
    EXPECT_EQ(at44100->rates.middleCIncrement, 12740060.0f) << mode;
  }
}

}  // namespace
}  // namespace qlt
