// The whole synthesizer on one core: 16 channels with 4 held notes each (all 64 voices
// sounding), every channel's strip at work (compressor, bass boost, distortion, chorus, sends to
// reverb and delay) and the whole master chain. The figure is the real-time factor: seconds of
// audio rendered per second of processor time.
//
// Two sound sets: "typical" voices with two oscillators, one state-variable filter and the
// clip; "heaviest" voices with every unit at its dearest: three triangle/saw oscillators, two
// ladder filters in series and the overdrive.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace {

namespace global = qlt::test::global;
namespace param = qlt::test::param;
using qlt::OscillatorParams;

// The voice's part of a dense patch: two saw-like oscillators through a resonant low-pass and
// a clip, or for the heaviest voice three TriSaws through two ladders in series and overdrive.
void setDenseVoice(qlt::test::TestPatch& patch, int channel, bool heaviest) {
  patch.set(param::kPan, static_cast<uint8_t>(20 + 6 * channel)).set(param::kTranspose, 64);
  const int oscillators = heaviest ? 3 : 2;
  for (int osc = 0; osc < oscillators; ++osc) {
    const auto value = [osc](int v) { return param::osc(osc, v); };
    patch.set(value(OscillatorParams::kWave), static_cast<uint8_t>(heaviest ? 1 : 1 + osc));
    patch.set(value(OscillatorParams::kSemitones), static_cast<uint8_t>(64 + 12 * osc));
    patch.set(value(OscillatorParams::kFineTune), 66);
    patch.set(value(OscillatorParams::kTimbre), 50).set(value(OscillatorParams::kLevel), 36);
  }
  if (heaviest) {
    patch.set(param::kFilter1Mode, 6)
        .set(param::kFilter1Cutoff, 90)
        .set(param::kFilter1Resonance, 60)
        .set(param::kFilter2Mode, 6)
        .set(param::kFilter2Cutoff, 100)
        .set(param::kFilter2Resonance, 30)
        .set(param::kFilterRouting, 1);
    patch.set(param::kVoiceDistMode, 1)
        .set(param::kVoiceDistDrive, 40)
        .set(param::kVoiceDistParamA, 64)
        .set(param::kVoiceDistParamB, 64);  // overdrive
  } else {
    patch.set(param::kFilter1Mode, 1)
        .set(param::kFilter1Cutoff, 85)
        .set(param::kFilter1Resonance, 50);  // low-pass
    patch.set(param::kVoiceDistMode, 2)
        .set(param::kVoiceDistDrive, 40)
        .set(param::kVoiceDistParamA, 100)
        .set(param::kVoiceDistParamB, 64);  // clip
  }
  patch.set(param::kFilterBalance, 64);
  patch.set(param::kEnv1Attack, 8)
      .set(param::kEnv1Decay, 50)
      .set(param::kEnv1Sustain, 100)
      .set(param::kEnv1SustainSlope, 64)
      .set(param::kEnv1Release, 50)
      .set(param::kEnv1Depth, 120);  // env 1
  patch.set(param::kEnv2Attack, 20)
      .set(param::kEnv2Decay, 60)
      .set(param::kEnv2Sustain, 60)
      .set(param::kEnv2SustainSlope, 64)
      .set(param::kEnv2Release, 40)
      .set(param::kEnv2Depth, 90);  // env 2
  patch.set(param::kLfo1Shape, 3)
      .set(param::kLfo1Rate, 50)
      .set(param::kLfo1Polarity, 2)
      .set(param::kLfo1Depth, 12);  // LFO 1: sine, bipolar
  patch.set(param::kLfo2Shape, 1).set(param::kLfo2Rate, 40).set(param::kLfo2Depth, 8);
  patch.modulate(qlt::ModSource::Env2, 110, param::kFilter1Cutoff)
      .modulate(qlt::ModSource::Lfo1, 90, param::kOsc1Timbre)
      .modulate(qlt::ModSource::Velocity, 80, param::kOsc1Level)
      .modulate(qlt::ModSource::Controller1, 100, param::kVolume);
}

// The channel strip's part: volume, sends, order, bass boost, clip, chorus, compressor.
void setDenseStrip(qlt::test::TestPatch& patch) {
  patch.set(param::kVolume, 90)
      .set(param::kAuxASend, 10)
      .set(param::kReverbSend, 40)
      .set(param::kDelaySend, 30)
      .set(param::kEffectOrder, 0)
      .set(param::kBassBoost, 64);
  patch.set(param::kChannelDistMode, 2)
      .set(param::kChannelDistDrive, 36)
      .set(param::kChannelDistParamA, 110)
      .set(param::kChannelDistParamB, 64);
  patch.set(param::kChorusMix, 90)
      .set(param::kChorusFeedback, 70)
      .set(param::kChorusTimeLeft, 40)
      .set(param::kChorusTimeRight, 46)
      .set(param::kChorusModRate, 60)
      .set(param::kChorusModDepth, 30)
      .set(param::kChorusModPhase, 96);
  patch.set(param::kChannelCompMode, 1)
      .set(param::kChannelCompPerSide, 0)
      .set(param::kChannelCompAutoGain, 1)
      .set(param::kChannelCompLookahead, 5)
      .set(param::kChannelCompThreshold, 100)
      .set(param::kChannelCompRatio, 64)
      .set(param::kChannelCompAttack, 40);
  patch.set(param::kChannelCompRelease, 60).set(param::kChannelCompOutGain, 64);
}

qlt::test::TestPatch densePatch(int channel, bool heaviest) {
  qlt::test::TestPatch patch;
  patch.polyphony = 4;
  setDenseVoice(patch, channel, heaviest);
  setDenseStrip(patch);
  return patch;
}

void renderDense(benchmark::State& state, bool heaviest) {
  std::vector<qlt::test::TestPatch> patches;
  for (int ch = 0; ch < qlt::kChannelCount; ++ch) patches.push_back(densePatch(ch, heaviest));
  const std::vector<uint8_t> bank = qlt::test::buildPatchBank(patches);
  auto synth = std::make_unique<qlt::Synth>();
  qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()),
                         qlt::kOutputSampleRate);
  std::array<uint8_t, qlt::GlobalParams::kCount> globals{};
  globals[global::kReverbDecay] = 90;
  globals[global::kReverbDamping] = 100;
  globals[global::kReverbBassCut] = 30;
  globals[global::kReverbLevel] = 90;
  globals[global::kDelayMix] = 90;
  globals[global::kDelayFeedback] = 80;
  globals[global::kDelayTimeLeft] = 20;
  globals[global::kDelayTimeRight] = 26;
  globals[global::kDelayModRate] = 40;
  globals[global::kDelayModDepth] = 20;
  globals[global::kDelayModPhase] = 80;
  globals[global::kLowCut] = 10;
  globals[global::kHighCut] = 120;
  globals[global::kCompMode] = 1;
  globals[global::kCompPerSide] = 1;
  globals[global::kCompAutoGain] = 1;
  globals[global::kCompLookahead] = 5;
  globals[global::kCompThreshold] = 110;
  globals[global::kCompRatio] = 64;
  globals[global::kCompAttack] = 40;
  globals[global::kCompRelease] = 60;
  globals[global::kCompOutGain] = 64;
  qlt::Synth::setGlobals(*synth, globals.data());
  std::vector<uint8_t> notes;
  for (uint8_t ch = 0; ch < qlt::kChannelCount; ++ch) {
    notes.insert(notes.end(), {uint8_t(0xC0 | ch), ch, uint8_t(0xB0 | ch), 1, 64});
    for (uint8_t k = 0; k < 4; ++k) {
      notes.insert(notes.end(), {uint8_t(0x90 | ch), uint8_t(36 + 5 * ch % 24 + 7 * k), 100});
    }
  }
  notes.push_back(0xFD);
  qlt::Synth::processMessages(*synth, notes.data(), static_cast<uint32_t>(notes.size()));
  uint32_t counts[qlt::kChannelCount + 1];
  qlt::Synth::voiceCounts(*synth, counts);
  if (counts[qlt::kChannelCount] != qlt::Synth::kVoices)
    state.SkipWithError("not every voice sounds");

  constexpr int32_t kFrames = 4410;  // 0.1 s per iteration
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    qlt::Synth::render(*synth, out.data(), kFrames, nullptr, 0);
    benchmark::DoNotOptimize(out.data());
  }
  qlt::Synth::voiceCounts(*synth, counts);
  if (counts[qlt::kChannelCount] != qlt::Synth::kVoices)
    state.SkipWithError("voices ended during the run");
  state.SetItemsProcessed(state.iterations() * kFrames);
  // Seconds of audio per second of processor time.
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames) / qlt::kOutputSampleRate,
                         benchmark::Counter::kIsRate);
}

void BM_DenseModuleTypical(benchmark::State& state) { renderDense(state, false); }
void BM_DenseModuleHeaviest(benchmark::State& state) { renderDense(state, true); }
BENCHMARK(BM_DenseModuleTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseModuleHeaviest)->Unit(benchmark::kMillisecond);

}  // namespace
