// Reading the bytes of a ".qlt" file into a module model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/module_model.h"

namespace qlt::authoring {

// Reads a module. Everything the tools would write comes back as patches, texts and events;
// what they would lay out differently is kept raw, and `notes` says what, one line each.
// Fails, with the reason, on a file the player rejects.
bool decode(const uint8_t* bytes, size_t size, ModuleModel& model, std::vector<std::string>& notes,
            std::string& error);

}  // namespace qlt::authoring
