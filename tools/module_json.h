// The JSON form of a module (docs/module-json.md): a module model to JSON text and back, with
// every error naming the place in the JSON where it lies.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/module_model.h"

namespace qlt::tool {

// The module as JSON text, laid out for people: one event per line, short lists inline.
std::string toJsonText(const ModuleModel& model);

// Reads a module from JSON text. On failure returns false with the reason, which starts with
// the place in the JSON: "channels[2].notes[5]: key 300 is out of range 0 … 255", or the line
// and column of a syntax error.
bool fromJsonText(const std::string& text, ModuleModel& model, std::string& error);

// Reads a bank (the "bank" object of the module form) from a JSON value; `path` names the
// value in messages.
bool bankFromJson(const nlohmann::json& value, const std::string& path, Bank& bank,
                  std::string& error);

// Parses JSON text, with a syntax error's line and column in `error`.
bool parseJson(const std::string& text, nlohmann::json& value, std::string& error);

}  // namespace qlt::tool
