// Writing a module model as the bytes of a ".qlt" file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/module_model.h"

namespace qlt::authoring {

// The module's bytes. Fails, with the reason, when the model breaks a rule of the format:
// events out of order, a delta above 16777215 ticks, a channel with events but no notes, a
// block too large, more than 255 modulation entries, a program pointing at no patch, a first
// patch no program plays.
bool encode(const ModuleModel& model, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace qlt::authoring
