// Fuzz target "midi": Standard MIDI File bytes imported with the built-in bank and made into a
// module, as `qlt import` does; a module the import makes must open in the player. Every
// refusal must give a one-line reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/dropped_events.h"
#include "authoring/import_bank.h"
#include "authoring/midi_file.h"
#include "authoring/midi_import.h"
#include "authoring/module_encoder.h"
#include "authoring/module_model.h"
#include "fuzz/fresh_player.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_target.h"
#include "player/module_player.h"

namespace {

constexpr const char* kTarget = "midi";

const qlt::authoring::ImportBank& builtInBank() {
  static const qlt::authoring::ImportBank bank = [] {
    qlt::authoring::ImportBank b;
    std::string error;
    if (!qlt::authoring::builtInImportBank(b, error)) qlt::fuzz::fail(kTarget, error);
    return b;
  }();
  return bank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlt;
  using namespace qlt::authoring;
  const ImportBank& bank = builtInBank();
  MidiFile file;
  std::string error;
  if (!readMidiFile(data, size, file, error)) {
    fuzz::checkReason(kTarget, "reading the MIDI file", error);
    return 0;
  }
  ModuleModel model;
  ImportReport report;
  if (!importMidi(file, bank, model, report, error)) {
    fuzz::checkReason(kTarget, "importing", error);
    return 0;
  }
  const std::string dropped = describe(report.dropped);
  if (dropped.find('\n') != std::string::npos) {
    fuzz::fail(kTarget, "the dropped events take several lines: " + dropped);
  }
  std::vector<uint8_t> module;
  if (!encode(model, module, error)) {
    fuzz::checkReason(kTarget, "writing the module", error);
    return 0;
  }
  ModulePlayer& player = fuzz::freshPlayer();
  if (!open(player, std::move(module))) {
    fuzz::fail(kTarget, "the player rejects the imported module: " + player.lastError);
  }
  close(player);
  return 0;
}
