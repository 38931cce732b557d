// Benchmarks of the compressor: the time per stereo frame (counter per_frame) in each mode,
// off, peak with one shared level, peak per side, RMS shared and RMS per side, with a 10 ms
// look-ahead and a threshold the signal crosses. Each iteration is one control block of 128
// frames as the channel strip runs it: the block's input copied into place (the unit works in
// place), `set` with the nine parameters, then `render`.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/fx/compressor.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace {

constexpr uint32_t kBlock = 128;

struct Mode {
  const char* label;
  float mode, perSide;
};

const Mode kModes[] = {{"Off", 0, 0},
                       {"PeakShared", 1, 0},
                       {"PeakPerSide", 1, 1},
                       {"RmsShared", 2, 0},
                       {"RmsPerSide", 2, 1}};

void BM_Compressor(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const Mode& mode = kModes[state.range(0)];
  // Two detuned sines per side, peaking near ±0.9, against a threshold of 0.25.
  std::vector<float> input(2 * kBlock);
  for (uint32_t n = 0; n < kBlock; ++n) {
    const float t = static_cast<float>(n);
    input[2 * n] = 0.6f * std::sin(0.05f * t) + 0.25f * std::sin(0.731f * t);
    input[2 * n + 1] = 0.5f * std::sin(0.043f * t) + 0.3f * std::sin(0.517f * t);
  }
  std::vector<float> buffer(2 * kBlock);
  std::vector<float> scratch(2 * 280);
  auto compressor = std::make_unique<qlt::Compressor>();
  qlt::init(*compressor);
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  const auto params = qlt::test::values(qlt::test::CompressorValues{.mode = mode.mode,
                                                                    .perSide = mode.perSide,
                                                                    .autoGain = 0.0f,
                                                                    .lookahead = 10.0f,
                                                                    .threshold = 64.0f,
                                                                    .ratio = 96.0f,
                                                                    .attack = 20.0f,
                                                                    .release = 40.0f,
                                                                    .outGain = 64.0f});
  for (auto _ : state) {
    std::memcpy(buffer.data(), input.data(), sizeof(float) * 2 * kBlock);
    qlt::set(*compressor, params, rates);
    qlt::render(*compressor, buffer.data(), kBlock, scratch.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(mode.label);
  state.counters["per_frame"] = benchmark::Counter(
      kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Compressor)->DenseRange(0, 4);

}  // namespace
