// Writing a module model in its JSON form (docs/module-json.md).
#pragma once

#include <cstdint>
#include <string>

#include "authoring/module_model.h"

namespace qlt::authoring {

// The module as JSON text, laid out for people: one event per line, short lists inline.
std::string toJsonText(const ModuleModel& model);

// The fewest bytes the text of an event takes ("[0, 0], "): a module of n events has a JSON
// form of at least n times this many.
inline constexpr uint64_t kSmallestJsonEvent = 8;

}  // namespace qlt::authoring
