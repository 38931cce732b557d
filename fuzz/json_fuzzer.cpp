// Fuzz target "json": JSON text built into a module, as `qlt build` does; a module that builds
// must dump to JSON (`qlt dump`) that builds again into the very same bytes. Every refusal must
// give a one-line reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/module_decoder.h"
#include "authoring/module_encoder.h"
#include "authoring/module_json_reader.h"
#include "authoring/module_json_writer.h"
#include "authoring/module_model.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_target.h"
#include "player/module_format.h"

namespace {

constexpr const char* kTarget = "json";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlt;
  using namespace qlt::authoring;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ModuleModel model;
  std::string error;
  if (!fromJsonText(text, model, error)) {
    fuzz::checkReason(kTarget, "reading the JSON", error);
    return 0;
  }
  std::vector<uint8_t> built;
  if (!encode(model, built, error)) {
    fuzz::checkReason(kTarget, "building", error);
    return 0;
  }

  // Build promises a module the player opens.
  ModuleDescription description{};
  if (!parse(built.data(), built.size(), description, error)) {
    fuzz::fail(kTarget, "the player rejects the module build wrote: " + error);
  }
  ModuleModel decoded;
  std::vector<std::string> notes;
  if (!decode(built.data(), built.size(), decoded, notes, error)) {
    fuzz::fail(kTarget, "dump rejects the module build wrote: " + error);
  }
  const std::string dumped = toJsonText(decoded);
  ModuleModel again;
  if (!fromJsonText(dumped, again, error)) {
    fuzz::fail(kTarget, "the dump does not read back: " + error);
  }
  std::vector<uint8_t> rebuilt;
  if (!encode(again, rebuilt, error)) fuzz::fail(kTarget, "the dump does not build: " + error);
  if (rebuilt != built) {
    size_t at = 0;
    while (at < built.size() && at < rebuilt.size() && built[at] == rebuilt[at]) ++at;
    fuzz::fail(kTarget, "the dump builds other bytes: " + std::to_string(built.size()) +
                            " bytes, then " + std::to_string(rebuilt.size()) +
                            ", the first difference at byte " + std::to_string(at));
  }
  return 0;
}
