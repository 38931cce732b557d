// The JSON form of a module (docs/module-json.md): a module model to JSON text and back, with
// every error naming the place in the JSON where it lies.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "authoring/module_model.h"

namespace qlt::authoring {

// The version of the form, its "qltModule" field.
inline constexpr int kFormVersion = 1;

// The keys of the controllers 1 … 7 in a channel's "controllers" object.
inline constexpr const char* kControllerKeys[kControllerCount] = {"1", "2", "3", "4",
                                                                  "5", "6", "7"};

// The module as JSON text, laid out for people: one event per line, short lists inline.
std::string toJsonText(const ModuleModel& model);

// The fewest bytes the text of an event takes ("[0, 0], "): a module of n events has a JSON
// form of at least n times this many.
inline constexpr uint64_t kSmallestJsonEvent = 8;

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
