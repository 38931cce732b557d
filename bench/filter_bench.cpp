// Benchmarks of the filter units: the time per sample (counter per_sample; per frame in
// stereo) of the filter in each mode, the distortion in each mode, mono and stereo, and the
// DC filter, mono and stereo. Each iteration is one control block of 128 samples (frames in
// stereo) as the voice and the channel strip run it: `set` once (the DC filter has none), then
// the block rendered from a fixed input into an output buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_signal.h"
#include "synth/constants.h"
#include "synth/dsp/dc_filter.h"
#include "synth/dsp/distortion.h"
#include "synth/dsp/filter.h"
#include "synth/fp_mode.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace {

constexpr uint32_t kBlock = 128;

// Reports the CPU time per sample (per frame in stereo): the inverted rate of the samples.
void reportPerSample(benchmark::State& state, uint32_t samples) {
  state.counters["per_sample"] = benchmark::Counter(
      samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char* const kFilterModes[] = {"Bypass", "LowPass", "BandPass",      "HighPass",
                                    "Notch",  "Peak",    "LadderLowPass", "LadderHighPass"};

const char* const kDistortionModes[] = {"Off",      "Overdrive", "Clip",          "BitCrush",
                                        "Decimate", "LowPass",   "BandPass",      "HighPass",
                                        "Notch",    "Peak",      "LadderLowPass", "LadderHighPass"};

void BM_Filter(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const auto mode = static_cast<int>(state.range(0));
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  const std::vector<float> input = qlt::bench::signal(kBlock);
  std::vector<float> output(kBlock);
  qlt::Filter filter{};
  qlt::init(filter);
  const auto params = qlt::test::values(qlt::test::FilterValues{
      .mode = static_cast<float>(mode), .cutoff = 90.0f, .resonance = 60.0f});
  for (auto _ : state) {
    qlt::set(filter, params, rates);
    qlt::render(filter, input.data(), output.data(), kBlock);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kFilterModes[mode]);
  reportPerSample(state, kBlock);
}
BENCHMARK(BM_Filter)->DenseRange(0, 7);

void benchDistortion(benchmark::State& state, bool stereo) {
  qlt::FpModeGuard fpMode;
  const auto mode = static_cast<int>(state.range(0));
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  const uint32_t floats = stereo ? 2 * kBlock : kBlock;
  const std::vector<float> input = qlt::bench::signal(floats);
  std::vector<float> output(floats);
  qlt::Distortion distortion{};
  qlt::init(distortion);
  const auto params = qlt::test::values(qlt::test::DistortionValues{
      .mode = static_cast<float>(mode), .drive = 40.0f, .paramA = 90.0f, .paramB = 60.0f});
  for (auto _ : state) {
    qlt::set(distortion, params, rates);
    if (stereo) {
      qlt::renderStereo(distortion, input.data(), output.data(), kBlock);
    } else {
      qlt::renderMono(distortion, input.data(), output.data(), kBlock);
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kDistortionModes[mode]);
  reportPerSample(state, kBlock);
}

void BM_DistortionMono(benchmark::State& state) { benchDistortion(state, false); }
BENCHMARK(BM_DistortionMono)->DenseRange(0, 11);

// Per frame (two samples).
void BM_DistortionStereo(benchmark::State& state) { benchDistortion(state, true); }
BENCHMARK(BM_DistortionStereo)->DenseRange(0, 11);

void BM_DcFilterMono(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  const std::vector<float> input = qlt::bench::signal(kBlock);
  std::vector<float> output(kBlock);
  qlt::DcFilter filter{};
  qlt::init(filter);
  for (auto _ : state) {
    qlt::renderMono(filter, input.data(), output.data(), kBlock, rates);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportPerSample(state, kBlock);
}
BENCHMARK(BM_DcFilterMono);

// Per frame (two samples).
void BM_DcFilterStereo(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  const qlt::SynthRates rates = qlt::ratesFor(qlt::kOutputSampleRate);
  const std::vector<float> input = qlt::bench::signal(2 * kBlock);
  std::vector<float> output(2 * kBlock);
  qlt::DcFilter filter{};
  qlt::init(filter);
  for (auto _ : state) {
    qlt::renderStereo(filter, input.data(), output.data(), kBlock, rates);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportPerSample(state, kBlock);
}
BENCHMARK(BM_DcFilterStereo);

}  // namespace
