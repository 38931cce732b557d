// Benchmarks of the reverb: the time per stereo frame (counter per_frame) of rendering one
// control block of 128 frames, as the master bus runs it once per block: a mono input of noise
// at a moderate level, the output added into a stereo buffer that is cleared first (as the
// synthesizer clears its master mix before each block). The settings are made once, as the
// master bus makes them only when the global parameters change.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/fx/reverb.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace {

constexpr uint32_t kBlock = 128;

// Reports the CPU time per frame: the inverted rate of the frames.
void reportPerFrame(benchmark::State& state, uint32_t frames) {
  state.counters["per_frame"] = benchmark::Counter(
      frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Decay, damping, bass cut and level of a typical module, and one without damping.
void BM_Reverb(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);

  std::vector<float> input(kBlock);
  uint32_t seed = 1;
  for (float& v : input) {
    seed = seed * 1664525u + 1013904223u;
    v = 0.3f * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
  }
  std::vector<float> output(2 * kBlock);

  auto reverb = std::make_unique<qlt::Reverb>();
  qlt::init(*reverb);
  const auto params =
      qlt::test::values(qlt::test::ReverbValues{.decay = static_cast<float>(state.range(0)),
                                                .damping = static_cast<float>(state.range(1)),
                                                .bassCut = 30.0f,
                                                .level = 100.0f});
  qlt::set(*reverb, params, rates);
  for (auto _ : state) {
    std::memset(output.data(), 0, sizeof(float) * output.size());
    qlt::render(*reverb, input.data(), output.data(), kBlock);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state, kBlock);
}
BENCHMARK(BM_Reverb)->Args({80, 90})->Args({120, 128});

}  // namespace
