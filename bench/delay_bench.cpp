// Benchmarks of the modulated delay and the bass boost: the time per stereo frame (counter
// per_frame) of the chorus in its channel form (2048-sample rings, in place), of the master
// delay (32768-sample rings, mono in, wet added to a stereo mix) and of the bass boost switched
// on. Each iteration is one control block of 128 frames as the channel strip and the master
// bus run it: `set` once, then the block. The in-place units first get a fresh copy of a fixed
// input, and the master's mix is cleared, so that every block sees the same signal; that copy
// is part of the time (a few nanoseconds per block).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_signal.h"
#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/fx/bass_boost.h"
#include "synth/fx/modulated_delay.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace {

constexpr uint32_t kBlock = 128;

// Reports the CPU time per frame: the inverted rate of the frames.
void reportPerFrame(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(
      kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A chorus with feedback, modulated by 320 samples at about 4.4 Hz, the sides 3/8 of a
// cycle apart.
void BM_Chorus(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  std::vector<float> rings(2 * 2048);
  qlt::ModulatedDelay chorus{};
  qlt::attach(chorus, rings.data(), rings.data() + 2048, 2047);
  qlt::init(chorus);
  const auto params = qlt::test::values(qlt::test::ModulatedDelayValues{.mix = 96.0f,
                                                                        .feedback = 80.0f,
                                                                        .timeLeft = 20.0f,
                                                                        .timeRight = 24.0f,
                                                                        .modRate = 100.0f,
                                                                        .modDepth = 40.0f,
                                                                        .modPhase = 112.0f});
  const std::vector<float> input = qlt::bench::signal(2 * kBlock);
  std::vector<float> buffer(2 * kBlock);
  for (auto _ : state) {
    std::memcpy(buffer.data(), input.data(), sizeof(float) * 2 * kBlock);
    qlt::set(chorus, params, rates);
    qlt::render(chorus, buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state);
}
BENCHMARK(BM_Chorus);

// A master delay of about 230 and 340 ms with feedback and a slow, shallow modulation.
void BM_MasterDelay(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  std::vector<float> rings(2 * 32768);
  qlt::ModulatedDelay delay{};
  qlt::attach(delay, rings.data(), rings.data() + 32768, 32767);
  qlt::init(delay);
  const auto params = qlt::test::values(qlt::test::ModulatedDelayValues{.mix = 100.0f,
                                                                        .feedback = 90.0f,
                                                                        .timeLeft = 41.0f,
                                                                        .timeRight = 60.0f,
                                                                        .modRate = 50.0f,
                                                                        .modDepth = 30.0f,
                                                                        .modPhase = 80.0f});
  const std::vector<float> input = qlt::bench::signal(kBlock);
  std::vector<float> mix(2 * kBlock);
  for (auto _ : state) {
    std::memset(mix.data(), 0, sizeof(float) * 2 * kBlock);
    qlt::set(delay, params, rates);
    qlt::renderMaster(delay, input.data(), mix.data(), kBlock);
    benchmark::DoNotOptimize(mix.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state);
}
BENCHMARK(BM_MasterDelay);

// The bass boost on, at +6 dB.
void BM_BassBoost(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  qlt::BassBoost boost{};
  const std::vector<float> input = qlt::bench::signal(2 * kBlock);
  std::vector<float> buffer(2 * kBlock);
  for (auto _ : state) {
    std::memcpy(buffer.data(), input.data(), sizeof(float) * 2 * kBlock);
    qlt::set(boost, 64.0f, rates);
    qlt::render(boost, buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state);
}
BENCHMARK(BM_BassBoost);

}  // namespace
