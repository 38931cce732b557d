// qlt import: a module from a Standard MIDI File.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/midi_file.h"
#include "authoring/midi_import.h"
#include "authoring/module_encoder.h"
#include "tools/commands.h"
#include "tools/module_file.h"
#include "tools/output_file.h"

namespace qlt::tool {

using authoring::builtInImportBank;
using authoring::describe;
using authoring::encode;
using authoring::ImportBank;
using authoring::importBankFromJson;
using authoring::importMidi;
using authoring::ImportReport;
using authoring::MidiFile;
using authoring::ModuleModel;
using authoring::readMidiFile;

namespace {

// count(1, "note", "notes") gives "1 note"; any other n, including 0, takes the plural.
std::string count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int runImport(const ImportOptions& options) {
  OutputTarget target;
  std::string reason;
  if (!resolveOutputBesideInput(options.output, options.input, target, reason)) {
    printError(outputName(options.output), reason);
    return 1;
  }
  ImportBank bank;
  if (options.bank.empty()) {
    // The built-in bank has no file to name, so its failure is reported under the program's name
    // only.
    if (!builtInImportBank(bank, reason)) {
      std::fprintf(stderr, "qlt: %s\n", reason.c_str());
      return 1;
    }
  } else {
    std::vector<uint8_t> bytes;
    // The JSON is parsed only if the read succeeds; either failure is blamed on the bank file.
    if (!readFile(options.bank, kMaxJsonFileSize, "a JSON file", bytes, reason) ||
        !importBankFromJson(std::string(bytes.begin(), bytes.end()), bank, reason)) {
      printError(inputName(options.bank), reason);
      return 1;
    }
  }

  std::vector<uint8_t> bytes;
  MidiFile file;
  // As with the bank, parsing runs only after a successful read, and both failures name the MIDI
  // file.
  if (!readFile(options.input, kMaxMidiFileSize, "a MIDI file", bytes, reason) ||
      !readMidiFile(bytes.data(), bytes.size(), file, reason)) {
    printError(inputName(options.input), reason);
    return 1;
  }
  ModuleModel model;
  ImportReport report;
  std::vector<uint8_t> module;
  // Encoding runs only if the import succeeded; either error is reported against the MIDI input.
  if (!importMidi(file, bank, model, report, reason) || !encode(model, module, reason)) {
    printError(inputName(options.input), reason);
    return 1;
  }
  const std::string dropped = describe(report.dropped);
  // Dropped material is only a warning: it is printed before the write and does not change the
  // status.
  if (!dropped.empty()) printError(inputName(options.input), "warning: dropped " + dropped);
  if (!writeOutput(target, module.data(), module.size(), reason)) {
    printError(outputName(options.output), reason);
    return 1;
  }

  std::string summary = outputName(options.output) + ": " + count(report.notes, "note", "notes") +
                        " on " + count(report.channels, "channel", "channels") + ", " +
                        count(report.patches, "patch", "patches");
  // A negative value means channel 16 was not moved; the value is zero-based, so 0 prints as
  // channel 1.
  if (report.movedChannel16 >= 0) {
    summary += "; MIDI channel 16 plays on channel " + std::to_string(report.movedChannel16 + 1);
  }
  // melodyChannel is zero-based too and is shown one higher.
  if (report.sungSyllables > 0) {
    summary += "; channel 16 sings " + count(report.sungSyllables, "syllable", "syllables") +
               " on the notes of channel " + std::to_string(report.melodyChannel + 1);
  }
  // Beside a module written to standard output, the summary goes to standard error.
  std::fprintf(isStandardOutput(target) ? stderr : stdout, "%s\n", summary.c_str());
  return 0;
}

}  // namespace qlt::tool
