// Opening a module: parse plus the walk through the song that measures its length.
// The module: 10 minutes, 100 000 note events (50 000 notes, each with its release) spread
// over 16 channels at staggered ticks, so that almost every event is a sequencer step of its
// own, plus a program change and a volume controller per channel.
#include <benchmark/benchmark.h>

#include <memory>

#include "player/module_player.h"
#include "tests/support/module_builder.h"

namespace {

std::vector<uint8_t> tenMinuteModule() {
  qlt::test::ModuleBuilder b;
  b.timeDivision = 96;  // 192 ticks a second at the default tempo: 115200 ticks in 10 minutes
  const int notesPerChannel = 100000 / 16 / 2;  // 3125 notes, 6250 events a channel
  for (int ch = 0; ch < 16; ++ch) {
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

}  // namespace

BENCHMARK_MAIN();
