// qlt build: a module from its JSON form; qlt dump: a module's JSON form.
#include <cstdio>

#include "tools/commands.h"
#include "tools/module_file.h"
#include "tools/module_json.h"

namespace qlt::tool {

int runBuild(const std::string& input, const std::string& output) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readFile(input, kMaxJsonFileSize, "a JSON file", bytes, reason)) {
    printError(input, reason);
    return 1;
  }
  ModuleModel model;
  if (!fromJsonText(std::string(bytes.begin(), bytes.end()), model, reason)) {
    printError(input, reason);
    return 1;
  }
  std::vector<uint8_t> module;
  if (!encode(model, module, reason)) {
    printError(input, reason);
    return 1;
  }
  if (!writeFileAtomically(output, module, reason)) {
    printError(output, reason);
    return 1;
  }
  return 0;
}

int runDump(const std::string& input, const std::string& output) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readModuleFile(input, kMaxTrailingBytes, bytes, reason)) {
    printError(input, reason);
    return 1;
  }
  ModuleModel model;
  std::vector<std::string> notes;
  if (!decode(bytes.data(), bytes.size(), model, notes, reason)) {
    printError(input, reason);
    return 1;
  }
  // What the JSON keeps as raw bytes instead of names and values.
  for (const std::string& note : notes) printError(input, note);
  const std::string text = toJsonText(model);
  if (output.empty() || output == "-") {
    // The caller checks that standard output took it all.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!writeFileAtomically(output, std::vector<uint8_t>(text.begin(), text.end()), reason)) {
    printError(output, reason);
    return 1;
  }
  return 0;
}

}  // namespace qlt::tool
