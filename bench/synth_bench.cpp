// The synthesizer's control work: how many messages a second processMessages handles, and
// what one block's parameter refresh costs with every voice sounding.
//
// The bank: 16 patches with polyphony 4 and 16 modulation entries each (velocity, the
// controllers, envelopes, LFOs and the note onto voice and channel parameters), one per
// channel, so that 64 voices sound on 16 channels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/patch.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace {

// Modulation entries per patch.
constexpr uint8_t kModulationsPerPatch = 16;
// Sources a modulation entry can name: velocity … the note.
constexpr int kModSourceCount = static_cast<int>(qlt::ModSource::Note) + 1;

std::vector<uint8_t> benchBank() {
  std::vector<qlt::test::TestPatch> patches(qlt::kChannelCount);
  for (auto& patch : patches) {
    patch.polyphony = 4;
    for (int n = 0; n < qlt::PatchLayout::kParameterCount; ++n)
      patch.set(n, static_cast<uint8_t>(37 * n % 128));
    for (uint8_t m = 0; m < kModulationsPerPatch; ++m) {
      patch.modulate(static_cast<uint8_t>(m % kModSourceCount), static_cast<uint8_t>(40 + 5 * m),
                     static_cast<uint8_t>(m * 11 % qlt::PatchLayout::kParameterCount));
    }
  }
  return qlt::test::buildPatchBank(patches);
}

struct Engine {
  std::vector<uint8_t> bank = benchBank();
  std::unique_ptr<qlt::Synth> synth = std::make_unique<qlt::Synth>();
  Engine() {
    qlt::Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()),
                           qlt::kOutputSampleRate);
    std::vector<uint8_t> setup;
    for (uint8_t ch = 0; ch < qlt::kChannelCount; ++ch)
      setup.insert(setup.end(), {uint8_t(0xC0 | ch), ch});
    send(setup);
  }
  void send(std::vector<uint8_t> bytes) {
    bytes.push_back(0xFD);
    qlt::Synth::processMessages(*synth, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
};

// A block as the sequencer makes them: per channel a controller, a note on (which takes and
// refreshes a voice) and a note off, 48 messages in all.
void BM_ProcessMessages(benchmark::State& state) {
  Engine engine;
  std::vector<uint8_t> block;
  for (uint8_t ch = 0; ch < qlt::kChannelCount; ++ch) {
    block.insert(block.end(), {uint8_t(0xB0 | ch), 0x01, 0x40, uint8_t(0x90 | ch), 60, 100,
                               uint8_t(0x80 | ch), 60, 0});
  }
  block.push_back(0xFD);
  for (auto _ : state) {
    qlt::Synth::processMessages(*engine.synth, block.data(), static_cast<uint32_t>(block.size()));
  }
  state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(BM_ProcessMessages);

// The refresh at a block start: 64 voices, then 16 channels, through the modulation matrix.
void BM_BlockParameterRefresh(benchmark::State& state) {
  Engine engine;
  std::vector<uint8_t> notes;
  for (uint8_t ch = 0; ch < qlt::kChannelCount; ++ch) {
    for (uint8_t k = 0; k < 4; ++k)
      notes.insert(notes.end(), {uint8_t(0x90 | ch), uint8_t(60 + k), 100});
  }
  engine.send(notes);
  uint32_t counts[qlt::kChannelCount + 1];
  qlt::Synth::voiceCounts(*engine.synth, counts);
  if (counts[qlt::kChannelCount] != qlt::Synth::kVoices)
    state.SkipWithError("not every voice sounds");
  for (auto _ : state) {
    for (int v = 0; v < qlt::Synth::kVoices; ++v) qlt::refreshVoiceParameters(*engine.synth, v);
    for (int ch = 0; ch < qlt::kChannelCount; ++ch) {
      qlt::refreshChannelParameters(*engine.synth, ch);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlockParameterRefresh);

}  // namespace
