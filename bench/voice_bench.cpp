// A whole voice with every unit at work: three triangle/saw oscillators, two ladder filters in
// series and the overdrive, with both envelopes and LFOs stepping. One iteration is one block:
// the parameter refresh, the control step and the block's 128 samples.
//
// Then eight voices of one channel, the heaviest and a typical one (two oscillators, one
// state-variable low-pass, the clip), through the scalar path (width 1) and side by side in
// lanes (widths 4 and 8): the figure is nanoseconds per voice and sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/dsp/lanes.h"
#include "synth/dsp/voice_lanes.h"
#include "synth/patch.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace {

namespace param = qlt::test::param;
using qlt::OscillatorParams;

// The heaviest voice.
qlt::test::TestPatch fullVoicePatch() {
  qlt::test::TestPatch patch;
  patch.set(param::kPan, 64).set(param::kTranspose, 64);  // centred, untransposed
  for (int osc = 0; osc < 3; ++osc) {
    // TriSaw, a fifth apart, slightly sharp, some colour, level 40.
    const auto value = [osc](int v) { return param::osc(osc, v); };
    patch.set(value(OscillatorParams::kWave), 1);
    patch.set(value(OscillatorParams::kSemitones), static_cast<uint8_t>(64 + 7 * osc));
    patch.set(value(OscillatorParams::kFineTune), 66);
    patch.set(value(OscillatorParams::kTimbre), 40).set(value(OscillatorParams::kLevel), 40);
  }
  patch.set(param::kFilter1Mode, 6)
      .set(param::kFilter1Cutoff, 90)
      .set(param::kFilter1Resonance, 60)
      .set(param::kFilter2Mode, 6)
      .set(param::kFilter2Cutoff, 100)
      .set(param::kFilter2Resonance, 30);                              // ladders
  patch.set(param::kFilterRouting, 1).set(param::kFilterBalance, 64);  // in series
  patch.set(param::kVoiceDistMode, 1)
      .set(param::kVoiceDistDrive, 48)
      .set(param::kVoiceDistParamA, 64)
      .set(param::kVoiceDistParamB, 64);  // overdrive
  patch.set(param::kEnv1Attack, 10)
      .set(param::kEnv1Decay, 40)
      .set(param::kEnv1Sustain, 100)
      .set(param::kEnv1SustainSlope, 64)
      .set(param::kEnv1Release, 40)
      .set(param::kEnv1Depth, 127);  // env 1
  patch.set(param::kEnv2Attack, 20)
      .set(param::kEnv2Decay, 60)
      .set(param::kEnv2Sustain, 40)
      .set(param::kEnv2SustainSlope, 64)
      .set(param::kEnv2Release, 40)
      .set(param::kEnv2Depth, 100);  // env 2
  patch.set(param::kLfo1Shape, 3)
      .set(param::kLfo1Rate, 60)
      .set(param::kLfo1Polarity, 2)
      .set(param::kLfo1Depth, 20);  // LFO 1: sine, bipolar
  patch.set(param::kLfo2Shape, 1)
      .set(param::kLfo2Rate, 40)
      .set(param::kLfo2Depth, 10);  // LFO 2: triangle
  patch.modulate(qlt::ModSource::Env2, 127, param::kFilter1Cutoff)
      .modulate(qlt::ModSource::Lfo1, 100, param::kFilter2Cutoff)
      .modulate(qlt::ModSource::Velocity, 90, param::kOsc1Level);
  return patch;
}

std::vector<uint8_t> fullVoiceBank() { return qlt::test::buildPatchBank({fullVoicePatch()}); }

// A typical voice: the heaviest one's envelopes and LFOs, but a TriSaw and a pulse through one
// resonant state-variable low-pass and the clip.
qlt::test::TestPatch typicalVoicePatch() {
  qlt::test::TestPatch patch = fullVoicePatch();
  patch.set(param::osc(1, OscillatorParams::kWave), 2)
      .set(param::osc(2, OscillatorParams::kWave), 0);
  patch.set(param::kFilter1Mode, 1)
      .set(param::kFilter1Cutoff, 85)
      .set(param::kFilter1Resonance, 50);
  patch.set(param::kFilterRouting, 0);
  patch.set(param::kVoiceDistMode, 2).set(param::kVoiceDistParamA, 100);
  return patch;
}

void BM_WholeVoice(benchmark::State& state) {
  const std::vector<uint8_t> bank = fullVoiceBank();
  auto synth = std::make_unique<qlt::Synth>();
  qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()),
                         qlt::kOutputSampleRate);
  const uint8_t note[] = {0x90, 57, 100, 0xFD};
  qlt::Synth::processMessages(*synth, note, sizeof note);
  const qlt::VoiceBuffers buffers{synth->voiceBuffer, synth->voiceBuffer + qlt::Synth::kMaxBlock,
                                  synth->channelBuffer, synth->auxBusA, synth->auxBusB};
  constexpr uint32_t kBlock = 128;
  for (auto _ : state) {
    qlt::refreshVoiceParameters(*synth, 0);
    qlt::advanceBlock(synth->voices[0], synth->rates);
    for (uint32_t i = 0; i < 2 * kBlock; ++i) synth->channelBuffer[i] = 0.0f;
    qlt::render(synth->voices[0], buffers, kBlock, synth->rates);
    benchmark::DoNotOptimize(synth->channelBuffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeVoice);

// Eight voices of one channel, a chord spread over two octaves: each block their control
// work, their chains at the lane width of the first argument (1, 4 or 8), and the mix.
void BM_EightVoices(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  if (width > qlt::supportedLaneWidth()) {
    state.SkipWithError("this processor does not run that width");
    return;
  }
  const bool heaviest = state.range(1) != 0;
  const std::vector<uint8_t> bank =
      qlt::test::buildPatchBank({heaviest ? fullVoicePatch() : typicalVoicePatch()});
  auto synth = std::make_unique<qlt::Synth>();
  qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()),
                         qlt::kOutputSampleRate);
  constexpr int kVoices = 8;
  std::vector<uint8_t> notes;
  for (int k = 0; k < kVoices; ++k) notes.insert(notes.end(), {0x90, uint8_t(45 + 3 * k), 100});
  notes.push_back(0xFD);
  qlt::Synth::processMessages(*synth, notes.data(), static_cast<uint32_t>(notes.size()));
  qlt::SynthVoice* voices[kVoices];
  float* mono[kVoices];
  float* second[kVoices];
  bool mixable[kVoices];
  for (int v = 0; v < kVoices; ++v) {
    if (synth->voiceChannel[v] != 0) state.SkipWithError("not every voice sounds");
    voices[v] = &synth->voices[v];
    mono[v] = synth->voiceMono[v];
    second[v] = synth->voiceSecond[v];
  }
  constexpr uint32_t kBlock = 128;
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      qlt::refreshVoiceParameters(*synth, v);
      qlt::advanceBlock(*voices[v], synth->rates);
    }
    for (uint32_t i = 0; i < 2 * kBlock; ++i) synth->channelBuffer[i] = 0.0f;
    qlt::renderChains(voices, mono, second, mixable, kVoices, kBlock, synth->auxBusA,
                      synth->auxBusB, synth->rates, width, synth->laneBlock);
    for (int v = 0; v < kVoices; ++v) {
      if (mixable[v]) qlt::mix(*voices[v], mono[v], synth->channelBuffer, kBlock);
    }
    benchmark::DoNotOptimize(synth->channelBuffer[0]);
  }
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBlock * kVoices),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EightVoices)->ArgsProduct({{1, 4, 8}, {0, 1}})->ArgNames({"width", "heaviest"});

}  // namespace
