// Benchmarks of the modulator units: one control step of an envelope in each stage and of an
// LFO in each shape. A step serves one block of 128 samples at 44100 Hz; the "per_sample"
// counter divides the time of a step by those 128 samples.
//
// Each envelope is held in its stage by a neutral setting of that stage (no attack rise,
// decay, sustain and release factors of 1 above the floor), so that every step runs the same
// path as a sounding envelope of that stage would.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "synth/dsp/envelope.h"
#include "synth/dsp/lfo.h"
#include "tests/support/unit_values.h"

namespace {

constexpr double kBlockLength = 128.0;

void reportPerSample(benchmark::State& state) {
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlockLength,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EnvelopeTick(benchmark::State& state) {
  const auto stage = static_cast<qlt::EnvelopeStage>(state.range(0));
  qlt::Envelope envelope{};
  qlt::init(envelope);
  // attack 64, decay 64, sustain 0, slope 64, release 64, depth 128
  const qlt::test::EnvelopeValues params{.attack = 64.0f,
                                         .decay = 64.0f,
                                         .sustain = 0.0f,
                                         .sustainSlope = 64.0f,
                                         .release = 64.0f,
                                         .depth = 128.0f};
  qlt::set(envelope, qlt::test::values(params));
  int32_t gate = 1;
  switch (stage) {
    case qlt::EnvelopeStage::Off:
      gate = 0;
      break;
    case qlt::EnvelopeStage::Attack:
      envelope.attackStep = 0.0f;
      break;
    case qlt::EnvelopeStage::Decay:
      envelope.decayFactor = 1.0f;
      break;
    case qlt::EnvelopeStage::Sustain:
      envelope.sustainFactor = 1.0f;
      break;
    case qlt::EnvelopeStage::Release:
      envelope.releaseFactor = 1.0f;
      gate = 0;
      break;
  }
  envelope.stage = stage;
  envelope.level = 64.0f;
  for (auto _ : state) {
    qlt::tick(envelope, gate);
    benchmark::DoNotOptimize(envelope.output);
  }
  if (envelope.stage != stage) state.SkipWithError("left its stage");
  reportPerSample(state);
}
BENCHMARK(BM_EnvelopeTick)
    ->ArgName("stage")
    ->Arg(static_cast<int>(qlt::EnvelopeStage::Off))
    ->Arg(static_cast<int>(qlt::EnvelopeStage::Attack))
    ->Arg(static_cast<int>(qlt::EnvelopeStage::Decay))
    ->Arg(static_cast<int>(qlt::EnvelopeStage::Sustain))
    ->Arg(static_cast<int>(qlt::EnvelopeStage::Release));

// Free-running at rate 100 (about 18 steps per cycle), bipolar, depth 100.
void BM_LfoTick(benchmark::State& state) {
  qlt::Lfo lfo{};
  qlt::init(lfo, 0x2545f491u);
  const qlt::test::LfoValues params{.shape = static_cast<float>(state.range(0)),
                                    .rate = 100.0f,
                                    .polarity = 2.0f,  // bipolar
                                    .depth = 100.0f};
  qlt::set(lfo, qlt::test::values(params));
  for (auto _ : state) {
    qlt::tick(lfo);
    benchmark::DoNotOptimize(lfo.output);
  }
  reportPerSample(state);
}
BENCHMARK(BM_LfoTick)
    ->ArgName("shape")
    ->Arg(static_cast<int>(qlt::LfoShape::Saw))
    ->Arg(static_cast<int>(qlt::LfoShape::Triangle))
    ->Arg(static_cast<int>(qlt::LfoShape::Square))
    ->Arg(static_cast<int>(qlt::LfoShape::Sine))
    ->Arg(static_cast<int>(qlt::LfoShape::SampleHold));

}  // namespace
