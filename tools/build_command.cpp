// qlt build: a module from its JSON form; qlt dump: a module's JSON form.
//
// Both keep what they hold at any time close to the size of what they work on: each stage
// lets go of the previous one's bytes (the file's text, the parsed JSON, the model) as soon as
// it has what it needs, so a large raw block costs a few times its size, never more.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "authoring/module_decoder.h"
#include "authoring/module_encoder.h"
#include "authoring/module_json_reader.h"
#include "authoring/module_json_writer.h"
#include "player/module_format.h"
#include "tools/commands.h"
#include "tools/module_file.h"
#include "tools/output_file.h"

namespace qlt::tool {

using authoring::decode;
using authoring::encode;
using authoring::fromJson;
using authoring::kMaxTrailingBytes;
using authoring::kSmallestJsonEvent;
using authoring::ModuleModel;
using authoring::parseJson;
using authoring::toJsonText;

namespace {

std::string formTooLarge() {
  return "its JSON form would take more than " + std::to_string(kMaxJsonFileSize) +
         " bytes, the most qlt reads of a JSON file";
}

// Events in the module: the tempo track's and every channel stream's.
uint64_t eventCount(const ModuleDescription& layout) {
  uint64_t events = static_cast<uint64_t>(layout.tempo.count);
  for (const ChannelInfo& channel : layout.channels) {
    for (const StreamInfo& stream : channel.streams) events += static_cast<uint64_t>(stream.count);
  }
  return events;
}

}  // namespace

int runBuild(const std::string& input, const std::string& output) {
  OutputTarget target;
  std::string reason;
  if (!resolveOutputBesideInput(output, input, target, reason)) {
    printError(outputName(output), reason);
    return 1;
  }
  std::vector<uint8_t> text;
  if (!readFile(input, kMaxJsonFileSize, "a JSON file", text, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  nlohmann::json value;
  if (!parseJson({reinterpret_cast<const char*>(text.data()), text.size()}, value, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  std::vector<uint8_t>().swap(text);
  ModuleModel model;
  if (!fromJson(value, model, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  value = nullptr;
  std::vector<uint8_t> module;
  if (!encode(model, module, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  model = ModuleModel{};
  if (!writeOutput(target, module.data(), module.size(), reason)) {
    printError(outputName(output), reason);
    return 1;
  }
  return 0;
}

int runDump(const std::string& input, const std::string& outputPath) {
  const std::string output = outputPath.empty() ? std::string("-") : outputPath;
  OutputTarget target;
  std::string reason;
  if (!resolveOutputBesideInput(output, input, target, reason)) {
    printError(outputName(output), reason);
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!readModuleFile(input, kMaxTrailingBytes, bytes, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  // A module of more events than the largest form build reads holds is refused before it is
  // taken apart, rather than written out for build to refuse.
  ModuleDescription layout{};
  if (parse(bytes.data(), bytes.size(), layout, reason) &&
      eventCount(layout) > kMaxJsonFileSize / kSmallestJsonEvent) {
    printError(inputName(input), formTooLarge());
    return 1;
  }
  ModuleModel model;
  std::vector<std::string> notes;
  if (!decode(bytes.data(), bytes.size(), model, notes, reason)) {
    printError(inputName(input), reason);
    return 1;
  }
  std::vector<uint8_t>().swap(bytes);
  // Bytes after the last block may include speech texts far after the speech block.
  if (model.trailing.size() > kMaxTrailingBytes) {
    printError(inputName(input),
               "more than " + std::to_string(kMaxTrailingBytes) +
                   " bytes follow the module's last block, the most qlt keeps of them");
    return 1;
  }
  const std::string text = toJsonText(model);
  if (text.size() > kMaxJsonFileSize) {
    printError(inputName(input), formTooLarge());
    return 1;
  }
  model = ModuleModel{};
  // What the JSON keeps as raw bytes instead of names and values.
  for (const std::string& note : notes) printError(inputName(input), note);
  if (!writeOutput(target, text.data(), text.size(), reason)) {
    printError(outputName(output), reason);
    return 1;
  }
  return 0;
}

}  // namespace qlt::tool
