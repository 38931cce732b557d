// Benchmarks of the speech synthesizer: the time per frame (counter per_frame) of `render` on a
// block of 128 frames, as the synthesizer runs it on channel 16's voice mix, and the time per
// call of `tick`, the once-per-block step through the text that computes the next coefficient
// set (seven resonators: an exponential, a cosine and a level each; four more levels; one
// power). The text loops, so the tick benchmark includes its frame starts and phoneme reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/fp_mode.h"
#include "synth/speech/speech_synth.h"

namespace {

constexpr uint32_t kBlock = 128;

const uint8_t kPhrase[] = "h eh l 2ow  w er l d ";

std::unique_ptr<qlt::SpeechSynth> speakingSynth() {
  auto speech = std::make_unique<qlt::SpeechSynth>();
  qlt::set(*speech, qlt::kOutputSampleRate);
  qlt::init(*speech);
  const uint8_t* texts[qlt::SpeechSynth::kTextCount] = {kPhrase};
  qlt::setTexts(*speech, texts);
  for (int block = 0; block < 20; ++block) qlt::tick(*speech);
  return speech;
}

// Reports the CPU time per frame: the inverted rate of the frames.
void reportPerFrame(benchmark::State& state, uint32_t frames) {
  state.counters["per_frame"] = benchmark::Counter(
      frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One block of a saw-like voice mix filtered in place (the copy of the input is included).
void BM_SpeechRender(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  auto speech = speakingSynth();
  std::vector<float> input(2 * kBlock), buffer(2 * kBlock);
  for (uint32_t i = 0; i < kBlock; ++i) {
    const float saw = 0.4f * (static_cast<float>(i % 337) / 168.5f - 1.0f);
    input[2 * i] = saw;
    input[2 * i + 1] = saw;
  }
  for (auto _ : state) {
    std::memcpy(buffer.data(), input.data(), sizeof(float) * buffer.size());
    qlt::render(*speech, buffer.data(), kBlock);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  reportPerFrame(state, kBlock);
}
BENCHMARK(BM_SpeechRender);

void BM_SpeechTick(benchmark::State& state) {
  qlt::FpModeGuard fpMode;
  auto speech = speakingSynth();
  for (auto _ : state) {
    qlt::tick(*speech);
    benchmark::DoNotOptimize(speech->target);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpeechTick);

}  // namespace
