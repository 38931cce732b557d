// The whole synthesizer on one core: 16 channels with 4 held notes each (all 64 voices
// sounding), every channel's strip at work (compressor, bass boost, distortion, chorus, sends to
// reverb and delay) and the whole master chain. The figure is the real-time factor: seconds of
// audio rendered per second of processor time.
//
// Two sound sets: "typical" voices with two oscillators, one state-variable filter and the
// clip; "heaviest" voices with every unit at its dearest: three triangle/saw oscillators, two
// ladder filters in series and the overdrive.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace {

qlt::test::TestPatch densePatch(int channel, bool heaviest) {
  qlt::test::TestPatch patch;
  patch.polyphony = 4;
  patch.set(0, static_cast<uint8_t>(20 + 6 * channel)).set(1, 64);
  const int oscillators = heaviest ? 3 : 2;
  for (int osc = 0; osc < oscillators; ++osc) {
    const int base = 2 + 6 * osc;
    patch.set(base, static_cast<uint8_t>(heaviest ? 1 : 1 + osc));  // TriSaw, Pulse
    patch.set(base + 2, static_cast<uint8_t>(64 + 12 * osc)).set(base + 3, 66);
    patch.set(base + 4, 50).set(base + 5, 36);
  }
  if (heaviest) {
    patch.set(20, 6).set(21, 90).set(22, 60).set(23, 6).set(24, 100).set(25, 30).set(26, 1);
    patch.set(28, 1).set(29, 40).set(30, 64).set(31, 64);  // overdrive
  } else {
    patch.set(20, 1).set(21, 85).set(22, 50);               // low-pass
    patch.set(28, 2).set(29, 40).set(30, 100).set(31, 64);  // clip
  }
  patch.set(27, 64);
  patch.set(32, 8).set(33, 50).set(34, 100).set(35, 64).set(36, 50).set(37, 120);  // env 1
  patch.set(38, 20).set(39, 60).set(40, 60).set(41, 64).set(42, 40).set(43, 90);   // env 2
  patch.set(44, 3).set(47, 50).set(49, 2).set(50, 12);  // LFO 1: sine, bipolar
  patch.set(51, 1).set(54, 40).set(57, 8);
  patch.modulate(9, 110, 21).modulate(10, 90, 6).modulate(0, 80, 7).modulate(1, 100, 59);
  // The strip: volume, sends, order, bass boost, clip, chorus, compressor.
  patch.set(59, 90).set(62, 10).set(64, 40).set(65, 30).set(66, 0).set(67, 64);
  patch.set(68, 2).set(69, 36).set(70, 110).set(71, 64);
  patch.set(72, 90).set(73, 70).set(74, 40).set(75, 46).set(76, 60).set(77, 30).set(78, 96);
  patch.set(79, 1).set(80, 0).set(81, 1).set(82, 5).set(83, 100).set(84, 64).set(85, 40);
  patch.set(86, 60).set(87, 64);
  return patch;
}

void renderDense(benchmark::State& state, bool heaviest) {
  std::vector<qlt::test::TestPatch> patches;
  for (int ch = 0; ch < 16; ++ch) patches.push_back(densePatch(ch, heaviest));
  const std::vector<uint8_t> bank = qlt::test::buildPatchBank(patches);
  auto synth = std::make_unique<qlt::Synth>();
  qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), 44100);
  const uint8_t globals[22] = {90, 100, 30, 90, 90, 80, 20,  26, 40, 20, 80,
                               10, 120, 1,  1,  1,  5,  110, 64, 40, 60, 64};
  qlt::Synth::setGlobals(*synth, globals);
  std::vector<uint8_t> notes;
  for (uint8_t ch = 0; ch < 16; ++ch) {
    notes.insert(notes.end(), {uint8_t(0xC0 | ch), ch, uint8_t(0xB0 | ch), 1, 64});
    for (uint8_t k = 0; k < 4; ++k) {
      notes.insert(notes.end(), {uint8_t(0x90 | ch), uint8_t(36 + 5 * ch % 24 + 7 * k), 100});
    }
  }
  notes.push_back(0xFD);
  qlt::Synth::processMessages(*synth, notes.data(), static_cast<uint32_t>(notes.size()));
  uint32_t counts[17];
  qlt::Synth::voiceCounts(*synth, counts);
  if (counts[16] != 64) state.SkipWithError("not every voice sounds");

  constexpr int32_t kFrames = 4410;  // 0.1 s per iteration
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    qlt::Synth::render(*synth, out.data(), kFrames, nullptr, 0);
    benchmark::DoNotOptimize(out.data());
  }
  qlt::Synth::voiceCounts(*synth, counts);
  if (counts[16] != 64) state.SkipWithError("voices ended during the run");
  state.SetItemsProcessed(state.iterations() * kFrames);
  // Seconds of audio per second of processor time.
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kFrames) / 44100.0, benchmark::Counter::kIsRate);
}

void BM_DenseModuleTypical(benchmark::State& state) { renderDense(state, false); }
void BM_DenseModuleHeaviest(benchmark::State& state) { renderDense(state, true); }
BENCHMARK(BM_DenseModuleTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseModuleHeaviest)->Unit(benchmark::kMillisecond);

}  // namespace
