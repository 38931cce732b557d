// Fuzz target "speech": speech-text bytes sung by channel 16. The input, cut at each zero byte,
// gives the module's texts; a small module sings them on a fixed tune of short and long notes
// with the built-in bank's singing patch, changes the reading speed and the formants and
// selects the second text halfway, and is rendered for its whole half second. Every sample must
// be finite.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/import_bank.h"
#include "authoring/midi_import.h"
#include "authoring/module_encoder.h"
#include "authoring/module_model.h"
#include "authoring/parameter_names.h"
#include "fuzz/fresh_player.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_target.h"
#include "player/module_player.h"
#include "synth/constants.h"

namespace {

constexpr const char* kTarget = "speech";
constexpr int32_t kTicksPerQuarter = 96;
constexpr int32_t kTempo = 125000;                             // µs a quarter note: 1.3 ms a tick
constexpr int32_t kSongTicks = 384;                            // 0.5 s
constexpr int32_t kRenderFrames = qlt::kOutputSampleRate / 2;  // the whole tune
constexpr int32_t kCallFrames = 1024;  // frames per render call: a sound card's typical request
// Controller 4 below this selects a text; from it on it sets the blocks per reading step.
constexpr uint8_t kSpeedBase = 63;
constexpr int kTextController = 4;
constexpr int kFormantController = 5;

struct TimedNote {
  int64_t on, off;
  uint8_t key;
};

// Notes from 3 to 100 ms long, across the keyboard, with gaps.
constexpr TimedNote kTune[] = {
    {0, 8, 60},     {8, 16, 64},    {16, 24, 67},   {32, 96, 72},   {96, 98, 48},
    {112, 160, 84}, {160, 224, 55}, {224, 304, 96}, {304, 384, 36},
};

// Controller changes of channel 16: (tick, controller, value).
struct TimedControl {
  int64_t tick;
  int controller;
  uint8_t value;
};
constexpr TimedControl kControls[] = {
    {0, kTextController, kSpeedBase + 1},  // a step every block: the fastest reading
    {0, kFormantController, 127},          // formants at their highest
    {192, kTextController, 1},             // the second text, from its start
    {200, kTextController, kSpeedBase + 3},
    {256, kFormantController, 0},  // and at their lowest
};

void setGlobal(qlt::authoring::ModuleModel& model, std::string_view name, uint8_t value) {
  const std::optional<int> index =
      qlt::authoring::indexOf(qlt::authoring::kGlobalParameterNames, name);
  if (!index) qlt::fuzz::fail(kTarget, "no global parameter " + std::string(name));
  model.globals[static_cast<size_t>(*index)] = value;
}

// The module without its texts.
qlt::authoring::ModuleModel makeTune() {
  using namespace qlt::authoring;
  ImportBank bank;
  std::string error;
  if (!builtInImportBank(bank, error)) qlt::fuzz::fail(kTarget, error);
  ModuleModel model;
  model.timeDivision = kTicksPerQuarter;
  model.lastTick = kSongTicks;
  model.tempo = {TempoEvent{0, kTempo}};
  model.bank = Bank{};
  model.bank->patches = {bank.bank.patches[bank.bank.programs[kSingingProgram]]};
  setGlobal(model, "masterHighCut", 127);
  setGlobal(model, "reverbDecay", 64);
  setGlobal(model, "reverbLevel", 50);
  ChannelEvents& channel = model.channels[qlt::kSpeechChannel];
  channel.programs.push_back({0, {0, 0}});
  for (const TimedNote& n : kTune) {
    channel.notes.push_back({n.on, {n.key, 100}});
    channel.notes.push_back({n.off, {n.key, 0}});
  }
  for (const TimedControl& c : kControls) {
    channel.controllers[c.controller - 1].push_back({c.tick, {c.value, 0}});
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlt;
  static const authoring::ModuleModel tune = makeTune();
  authoring::ModuleModel model = tune;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0;;) {
    const size_t end = input.find('\0', start);
    model.texts.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::vector<uint8_t> module;
  std::string error;
  if (!authoring::encode(model, module, error)) {
    // Only texts too large for the speech block are refused.
    fuzz::checkReason(kTarget, "writing the module", error);
    return 0;
  }
  ModulePlayer& player = fuzz::freshPlayer();
  Synth::fixSeeds(player.synth, fuzz::kLfoSeed);
  if (!open(player, std::move(module))) {
    fuzz::fail(kTarget, "the player rejects the module: " + player.lastError);
  }
  play(player, 0);
  fuzz::renderFinite(kTarget, "singing", player, kRenderFrames, kCallFrames);
  close(player);
  return 0;
}
