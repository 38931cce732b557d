/*
 * Validation helpers for reading JSON: each check returns true on success, or stores a message in
 * error, prefixed by a path built with keyPath and indexPath, and returns false, so callers chain
 * checks with early returns. byte and int32 go through integer for their ranges; named accepts
 * either a name from a list or a number.
 */
#include "authoring/json_reader.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace qlt::authoring {

using nlohmann::json;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string keyPath(const std::string& path, const std::string& key) {
  // Plain keys are appended bare and any other as a JSON string with escapes, non-ASCII included;
  // e.g. path "patches[2]" and key "a b" give patches[2]."a b".
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  const std::string shown = plain ? key : json(key).dump(-1, ' ', true);
  return path.empty() ? shown : path + "." + shown;
}

std::string indexPath(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

bool JsonReader::fail(const std::string& path, const std::string& what) {
  // An empty path is shown as "the top level".
  error = (path.empty() ? std::string("the top level") : path) + ": " + what;
  return false;
}

bool JsonReader::integer(const json& v, const std::string& path, int64_t low, int64_t high,
                         int64_t& out) {
  if (!v.is_number_integer()) {
    // A number with a fraction is quoted by value, e.g. "found 1.5"; other types by kind.
    return fail(path, "expected a whole number, found " + (v.is_number() ? v.dump() : kind(v)));
  }
  // Unsigned values above high are caught as uint64 before get<int64_t>, which could not hold the
  // largest ones; out is then set to high only so it holds a defined value.
  const bool tooLarge = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high);
  out = tooLarge ? high : v.get<int64_t>();
  if (tooLarge || out < low || out > high) {
    return fail(
        path, v.dump() + " is out of range " + std::to_string(low) + " … " + std::to_string(high));
  }
  return true;
}

bool JsonReader::byte(const json& v, const std::string& path, uint8_t& out) {
  int64_t value = 0;
  if (!integer(v, path, 0, 255, value)) return false;
  out = static_cast<uint8_t>(value);
  return true;
}

bool JsonReader::int32(const json& v, const std::string& path, int32_t& out) {
  int64_t value = 0;
  if (!integer(v, path, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               value)) {
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

bool JsonReader::object(const json& v, const std::string& path,
                        std::initializer_list<const char*> keys) {
  if (!v.is_object()) return fail(path, "expected an object, found " + kind(v));
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Every key present must be listed; the first unknown one in iteration order is reported with
    // its own path. Missing keys are not checked here.
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; })) {
      return fail(keyPath(path, it.key()), "unknown field");
    }
  }
  return true;
}

bool JsonReader::array(const json& v, const std::string& path) {
  if (!v.is_array()) return fail(path, "expected a list, found " + kind(v));
  return true;
}

std::string JsonReader::kind(const json& v) {
  if (v.is_object()) return "an object";
  if (v.is_array()) return "a list";
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "true or false";
  if (v.is_null()) return "null";
  return "a number";
}

bool JsonReader::hexBytes(const json& v, const std::string& path, std::vector<uint8_t>& out) {
  if (!v.is_string()) return fail(path, "expected a string of hexadecimal bytes");
  const std::string& s = v.get_ref<const std::string&>();
  // Odd lengths are rejected first, so s[i + 1] stays in bounds.
  if (s.size() % 2 != 0) return fail(path, "an odd number of hexadecimal digits");
  out.clear();
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int high = hexDigit(s[i]), low = hexDigit(s[i + 1]);
    if (high < 0 || low < 0)
      return fail(path,
                  "not a hexadecimal digit at position " + std::to_string(high < 0 ? i : i + 1));
    // The first digit is the high half: "7F" gives 127.
    out.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

bool JsonReader::named(const json& v, const std::string& path,
                       std::span<const std::string_view> names, const char* what, uint8_t& out) {
  if (v.is_string()) {
    const std::string_view name = v.get_ref<const std::string&>();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return fail(path, "unknown " + std::string(what) + " " + v.dump());
    // The index in the list becomes the value; names must match exactly, case included.
    out = static_cast<uint8_t>(it - names.begin());
    return true;
  }
  // A number is read as any byte 0 … 255, without checking it against the length of the list.
  return byte(v, path, out);
}

}  // namespace qlt::authoring
