/*
 * Reads and checks the banks an import plays with. importBankFromJson parses the text, reads the
 * bank part through bankFromJson, then reads and range-checks "percussion" and requires 128
 * programs. checkImportBank checks a bank already in memory: the program count, each program's
 * patch and the percussion patch against the patch count. builtInImportBank runs the embedded JSON
 * bytes through the same reader and prefixes any error.
 */
#include "authoring/import_bank.h"

#include <nlohmann/json.hpp>

#include "authoring/module_json_reader.h"

// The built-in bank's JSON, compiled into the program.
extern "C" const unsigned char qlt_bank_json[];
extern "C" const unsigned int qlt_bank_json_size;

namespace qlt::authoring {

bool checkImportBank(const ImportBank& bank, std::string& error) {
  const size_t patches = bank.bank.patches.size();
  // Checked before the loop, so indexing programs 0 … 127 stays in bounds.
  if (bank.bank.programs.size() != 128) {
    error = "the bank maps " + std::to_string(bank.bank.programs.size()) +
            " programs; an import bank maps all 128";
    return false;
  }
  for (size_t p = 0; p < 128; ++p) {
    if (bank.bank.programs[p] >= patches) {
      error = "program " + std::to_string(p) + " plays patch " +
              std::to_string(bank.bank.programs[p]) + ", but the bank has " +
              std::to_string(patches) + " patches";
      return false;
    }
  }
  if (bank.percussion >= patches) {
    error = "the percussion patch " + std::to_string(bank.percussion) + " is not in the bank (" +
            std::to_string(patches) + " patches)";
    return false;
  }
  return true;
}

bool importBankFromJson(const std::string& text, ImportBank& bank, std::string& error) {
  nlohmann::json value;
  if (!parseJson(text, value, error)) return false;
  // Reset before reading, so nothing from the caller's earlier bank survives; on failure the bank
  // may hold a partial read.
  bank = ImportBank{};
  if (!bankFromJson(value, "", bank.bank, error)) return false;
  if (!value.contains("percussion")) {
    error = "percussion: missing (the patch of MIDI channel 10)";
    return false;
  }
  const nlohmann::json& percussion = value["percussion"];
  // Short-circuit order means get is only called on an integer. With 40 patches the message reads
  // "0 … 39".
  if (!percussion.is_number_integer() || percussion.get<int64_t>() < 0 ||
      percussion.get<int64_t>() >= static_cast<int64_t>(bank.bank.patches.size())) {
    error = "percussion: expected a patch index 0 … " +
            std::to_string(static_cast<int64_t>(bank.bank.patches.size()) - 1);
    return false;
  }
  bank.percussion = static_cast<uint32_t>(percussion.get<int64_t>());
  // Checked after percussion, so JSON wrong in both reports percussion.
  if (bank.bank.programs.size() != 128) {
    error = "programs: " + std::to_string(bank.bank.programs.size()) +
            " entries; an import bank maps all 128 General MIDI programs";
    return false;
  }
  return true;
}

bool builtInImportBank(ImportBank& bank, std::string& error) {
  // Built from pointer and size, so the text is exactly qlt_bank_json_size bytes and needs no
  // terminating zero.
  const std::string text(reinterpret_cast<const char*>(qlt_bank_json), qlt_bank_json_size);
  if (!importBankFromJson(text, bank, error)) {
    error = "the built-in bank: " + error;
    return false;
  }
  return true;
}

}  // namespace qlt::authoring
