// A whole voice with every unit at work: three triangle/saw oscillators, two ladder filters in
// series and the overdrive, with both envelopes and LFOs stepping. One iteration is one block:
// the parameter refresh, the control step and the block's 128 samples.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "synth/patch.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace {

std::vector<uint8_t> fullVoiceBank() {
  qlt::test::TestPatch patch;
  patch.set(0, 64).set(1, 64);  // centred, untransposed
  for (int osc = 0; osc < 3; ++osc) {
    const int base = 2 + 6 * osc;
    patch.set(base, 1).set(base + 2, static_cast<uint8_t>(64 + 7 * osc)).set(base + 3, 66);
    patch.set(base + 4, 40).set(base + 5, 40);  // wave TriSaw, a fifth apart, colour, level
  }
  patch.set(20, 6).set(21, 90).set(22, 60).set(23, 6).set(24, 100).set(25, 30);     // ladders
  patch.set(26, 1).set(27, 64);                                                     // in series
  patch.set(28, 1).set(29, 48).set(30, 64).set(31, 64);                             // overdrive
  patch.set(32, 10).set(33, 40).set(34, 100).set(35, 64).set(36, 40).set(37, 127);  // env 1
  patch.set(38, 20).set(39, 60).set(40, 40).set(41, 64).set(42, 40).set(43, 100);   // env 2
  patch.set(44, 3).set(47, 60).set(49, 2).set(50, 20);  // LFO 1: sine, bipolar
  patch.set(51, 1).set(54, 40).set(57, 10);             // LFO 2: triangle
  patch.modulate(9, 127, 21).modulate(10, 100, 24).modulate(0, 90, 7);
  return qlt::test::buildPatchBank({patch});
}

void BM_WholeVoice(benchmark::State& state) {
  const std::vector<uint8_t> bank = fullVoiceBank();
  auto synth = std::make_unique<qlt::Synth>();
  qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), 44100);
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

}  // namespace
