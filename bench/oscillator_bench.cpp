// Benchmarks of the oscillator unit: the cost of one oscillator per sample in each mode, over
// blocks of 128 samples (one control block at 44100 Hz), as the voice renders it. The counter
// `per_sample` is the time per sample (printed in ns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// The Fm mode under a real modulator: the buffer holds a sine of amplitude 1.5 spanning a few
// cycles per block, as an earlier oscillator at full level would leave it, so the phase
// argument swings between about −2 and +4.5 cycles and crosses zero.
void BM_OscillatorFmModulated(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);

  qlt::Oscillator osc{};
  qlt::init(osc, 0);
  osc.note = 60.0f;
  const auto params = qlt::test::values(qlt::test::OscillatorValues{
      .wave = 5.0f, .semitones = 64.0f, .fineTune = 64.0f, .timbre = 0.0f, .level = 100.0f});
  qlt::set(osc, params, rates);

  std::array<float, kBlock> modulator{};
  for (uint32_t i = 0; i < kBlock; ++i) {
    modulator[i] =
        1.5f * static_cast<float>(std::sin(2.0 * qlt::kPi * 3.0 * static_cast<double>(i) / kBlock));
  }
  std::array<float, kBlock> buffer{};
  for (auto _ : state) {
    std::copy(modulator.begin(), modulator.end(), buffer.begin());
    qlt::render(osc, buffer.data(), kBlock, nullptr, nullptr);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_sample"] = benchmark::Counter(
      kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_OscillatorFmModulated);

BENCHMARK(BM_Oscillator)
    ->ArgName("mode")
    ->Arg(0)   // Off
    ->Arg(1)   // TriSaw
    ->Arg(2)   // Pulse
    ->Arg(3)   // Sine
    ->Arg(4)   // Noise
    ->Arg(5)   // Fm
    ->Arg(6);  // AuxA
