// Benchmarks of the oscillator unit: the cost of one oscillator per sample in each mode, over
// blocks of 128 samples (one control block at 44100 Hz), as the voice renders it. The counter
// `per_sample` is the time per sample (printed in ns).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "synth/constants.h"
#include "synth/dsp/oscillator.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace {

constexpr uint32_t kBlock = 128;

void BM_Oscillator(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);

  qlt::Oscillator osc{};
  qlt::init(osc, 0);
  // A high note, so that the tone modes pass through their crossing states every few samples;
  // colour 40 puts the breakpoint off the middle.
  osc.note = 96.0f;
  const auto params =
      qlt::test::values(qlt::test::OscillatorValues{.wave = static_cast<float>(state.range(0)),
                                                    .semitones = 64.0f,
                                                    .fineTune = 70.0f,
                                                    .timbre = 40.0f,
                                                    .level = 100.0f});
  qlt::set(osc, params, rates);

  std::array<float, kBlock> buffer{};
  std::array<float, 2 * kBlock> auxA{};
  std::array<float, 2 * kBlock> auxB{};
  for (uint32_t i = 0; i < 2 * kBlock; ++i) {
    auxA[i] = 0.001f * static_cast<float>(i % 50);
    auxB[i] = -auxA[i];
  }
  for (auto _ : state) {
    // A small fill, as the voice clears its buffer, keeps Fm and ring input bounded.
    buffer.fill(0.0f);
    qlt::render(osc, buffer.data(), kBlock, auxA.data(), auxB.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  // Samples per second, inverted: seconds per sample, printed with its SI prefix (ns).
  state.counters["per_sample"] = benchmark::Counter(
      kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Oscillator)
    ->ArgName("mode")
    ->Arg(0)   // Off
    ->Arg(1)   // TriSaw
    ->Arg(2)   // Pulse
    ->Arg(3)   // Sine
    ->Arg(4)   // Noise
    ->Arg(5)   // Fm
    ->Arg(6);  // AuxA
