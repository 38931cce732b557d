// Reading a module model from its JSON form (docs/module-json.md), with every error naming the
// place in the JSON where it lies.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "authoring/module_model.h"

namespace qlt::authoring {

// Reads a module from JSON text. On failure returns false with the reason, which starts with
// the place in the JSON: "channels[2].notes[5]: key 300 is out of range 0 … 255", or the line
// and column of a syntax error.
bool fromJsonText(std::string_view text, ModuleModel& model, std::string& error);

// Reads a module from a parsed JSON value, as fromJsonText does.
bool fromJson(const nlohmann::json& value, ModuleModel& model, std::string& error);

// Reads a bank (the "bank" object of the module form) from a JSON value; `path` names the
// value in messages.
bool bankFromJson(const nlohmann::json& value, const std::string& path, Bank& bank,
                  std::string& error);

// Parses JSON text, with a syntax error's line and column in `error`.
bool parseJson(std::string_view text, nlohmann::json& value, std::string& error);

}  // namespace qlt::authoring
