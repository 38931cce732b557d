// Reading values out of parsed JSON with checks, each failure a one-line message that starts
// with the place in the JSON where it lies: "channels[2].notes[5]: 300 is out of range 0 … 255".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qlt::authoring {

// The place of member `key` of the value at `path`: "channels[2].notes". A key that is not a
// plain word is shown quoted, so that a message stays one line.
std::string keyPath(const std::string& path, const std::string& key);

// The place of item `index` of the list at `path`: "channels[2]".
std::string indexPath(const std::string& path, size_t index);

// Each check returns true with the value read, or false with the message in `error`.
struct JsonReader {
  std::string& error;

  // Sets the message "PATH: what" ("the top level" for the empty path) and returns false.
  bool fail(const std::string& path, const std::string& what);

  // A whole number low … high.
  bool integer(const nlohmann::json& v, const std::string& path, int64_t low, int64_t high,
               int64_t& out);
  bool byte(const nlohmann::json& v, const std::string& path, uint8_t& out);
  bool int32(const nlohmann::json& v, const std::string& path, int32_t& out);

  // An object whose members are all among `keys`.
  bool object(const nlohmann::json& v, const std::string& path,
              std::initializer_list<const char*> keys);
  bool array(const nlohmann::json& v, const std::string& path);

  // A string of hexadecimal digits, two a byte.
  bool hexBytes(const nlohmann::json& v, const std::string& path, std::vector<uint8_t>& out);

  // One of `names` by name (its index), or a byte by number; `what` names the kind of name in
  // the message for an unknown one.
  bool named(const nlohmann::json& v, const std::string& path,
             std::span<const std::string_view> names, const char* what, uint8_t& out);

  // What kind of value `v` is, for messages: "an object", "a list", …
  static std::string kind(const nlohmann::json& v);
};

}  // namespace qlt::authoring
