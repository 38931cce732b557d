// The sound bank an import plays General MIDI programs with: the built-in one, or one read from
// JSON.
#pragma once

#include <cstdint>
#include <string>

#include "authoring/module_model.h"

namespace qlt::authoring {

// A bank to import with: its patches, the patch each of the 128 General MIDI programs plays
// (`bank.programs`, 128 entries) and the patch of MIDI channel 10.
struct ImportBank {
  Bank bank;
  uint32_t percussion = 0;
};

// Checks that `bank` maps 128 programs and that every program and the percussion patch name a
// patch it holds.
bool checkImportBank(const ImportBank& bank, std::string& error);

// Reads an import bank from JSON text: a bank as in the module's JSON form, whose "programs"
// has 128 entries, with "percussion", the patch of MIDI channel 10.
bool importBankFromJson(const std::string& text, ImportBank& bank, std::string& error);

// The bank compiled into the program (assets/bank.json).
bool builtInImportBank(ImportBank& bank, std::string& error);

}  // namespace qlt::authoring
