// The player's costs on a long module: opening it (parse plus the walk through the song that
// measures its length), seeking near its end (the fast-forward of play), and rendering.
// The module: 10 minutes, 100 000 note events (50 000 notes, each with its release) spread
// over 16 channels at staggered ticks, so that almost every event is a sequencer step of its
// own, plus a program change and a volume controller per channel.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_output.h"
#include "player/module_player.h"
#include "synth/constants.h"
#include "tests/support/module_builder.h"

namespace {

std::vector<uint8_t> tenMinuteModule() {
  qlt::test::ModuleBuilder b;
  b.timeDivision = 96;  // 192 ticks a second at the default tempo: 115200 ticks in 10 minutes
  const int notesPerChannel = 100000 / qlt::kChannelCount / 2;  // 3125 notes, 6250 events a channel
  for (int ch = 0; ch < qlt::kChannelCount; ++ch) {
    b.program(ch, 0, static_cast<uint8_t>(ch)).controller(ch, 7, 0, 100);
    for (int i = 0; i < notesPerChannel; ++i) {
      const int64_t on = int64_t{i} * 115150 / notesPerChannel + ch * 2;
      const uint8_t key = static_cast<uint8_t>(36 + (i * 7 + ch) % 48);
      b.note(ch, on, key, 100).note(ch, on + 17, key, 0);
    }
  }
  b.lastTick = 115200;
  return b.build();
}

void BM_OpenTenMinuteModule(benchmark::State& state) {
  const std::vector<uint8_t> image = tenMinuteModule();
  auto player = std::make_unique<qlt::ModulePlayer>();
  for (auto _ : state) {
    if (!qlt::open(*player, image)) state.SkipWithError(player->lastError.c_str());
    benchmark::DoNotOptimize(qlt::lengthMs(*player));
  }
  state.counters["lengthMs"] = qlt::lengthMs(*player);
  state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_OpenTenMinuteModule)->Unit(benchmark::kMillisecond);

// play from the last minute: rewind and fast-forward through nine minutes of events. The
// time includes the 10 ms that play waits before it returns.
void BM_PlayFromTheLastMinute(benchmark::State& state) {
  auto player = std::make_unique<qlt::ModulePlayer>();
  if (!qlt::open(*player, tenMinuteModule())) state.SkipWithError(player->lastError.c_str());
  const int32_t from = qlt::lengthMs(*player) - 60000;
  for (auto _ : state) {
    qlt::play(*player, from);
    benchmark::DoNotOptimize(player->playedSamples.load());
  }
  state.counters["fromMs"] = from;
}
BENCHMARK(BM_PlayFromTheLastMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

// What qlt render does per chunk without the file: render 920 frames and convert them to
// 16 bits. The module's voices are silent; the sequencer and the block loop run in full.
void BM_RenderFrames(benchmark::State& state) {
  auto player = std::make_unique<qlt::ModulePlayer>();
  if (!qlt::open(*player, tenMinuteModule())) state.SkipWithError(player->lastError.c_str());
  qlt::play(*player, 0);
  std::vector<float> floats(2 * 920);
  std::vector<int16_t> shorts(2 * 920);
  for (auto _ : state) {
    if (!qlt::isPlaying(*player)) qlt::play(*player, 0);
    qlt::render(*player, floats.data(), 920, false);
    for (size_t i = 0; i < floats.size(); ++i) shorts[i] = qlt::convertSample(floats[i], 32768.0f);
    benchmark::DoNotOptimize(shorts.data());
  }
  state.SetItemsProcessed(state.iterations() * 920);  // frames
}
BENCHMARK(BM_RenderFrames);

}  // namespace

BENCHMARK_MAIN();
