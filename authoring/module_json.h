// The JSON form of a module (docs/module-json.md): the names its reader
// (module_json_reader.h) and its writer (module_json_writer.h) share.
#pragma once

#include <cstdint>

#include "authoring/module_model.h"

namespace qlt::authoring {

// The version of the form, its "qltModule" field.
inline constexpr int kFormVersion = 1;

// The keys of the controllers 1 … 7 in a channel's "controllers" object.
inline constexpr const char* kControllerKeys[kControllerCount] = {"1", "2", "3", "4",
                                                                  "5", "6", "7"};

}  // namespace qlt::authoring
