// What the module model's tests share: a model that uses everything a module can hold, and
// its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "authoring/module_model.h"

namespace qlt::authoring {

// A model that uses everything the module and its JSON form can say: tempo changes, every
// kind of event on several channels, the longest delta, globals, a bank with odd modulation
// entries and a program map, and texts with unusual bytes.
ModuleModel richModel();

// `m` encoded, failing the calling test when the encoder refuses it.
std::vector<uint8_t> encoded(const ModuleModel& m);

}  // namespace qlt::authoring
