/*
 * Converts a module model to a JSON text and back. Writing builds an ordered_json tree, so keys
 * keep the order they were added in. `print` then lays that tree out, and `toJsonText` appends the
 * trailing bytes as hex straight into the text. Reading parses the text and reports a failure as a
 * line and column. A `Reader` then walks the tree: it checks each field's type and range, fills a
 * fresh model, and stops at the first fault with a message naming the JSON path. `bankFromJson`
 * reads a bank on its own, which may also carry a "percussion" key and needs no "unplayed" marks.
 */
#include "authoring/module_json.h"

#include <algorithm>
#include <limits>

#include "authoring/parameter_names.h"

namespace qlt::tool {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Written as "qltModule". When reading, the field may be absent, but if present it must equal this
// value exactly.
constexpr int kFormVersion = 1;
// JSON keys of the seven controller streams: the stream at index k is keyed k + 1.
const char* const kControllerKeys[7] = {"1", "2", "3", "4", "5", "6", "7"};

// ---------------------------------------------------------------------------------------------
// Writing

void appendHex(const std::vector<uint8_t>& bytes, std::string& out) {
  // Two lowercase digits per byte, high nibble first: 0x3A becomes "3a". The reserve keeps a long
  // block from regrowing the string.
  static const char digits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size());
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  appendHex(bytes, out);
  return out;
}

// A text's bytes as a JSON string of the code points U+0001 … U+00FF, one per byte.
std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Bytes below 0x80 pass through unchanged; the others become a two-byte UTF-8 sequence. For
    // example, 0xE9 becomes C3 A9, which is what `Reader::text` decodes back.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Each event becomes [tick, v0], or [tick, v0, v1] when `values` is 2, the exact shape
// `Reader::events` requires.
ordered_json eventsToJson(const std::vector<ChannelEvent>& events, int values) {
  ordered_json list = ordered_json::array();
  for (const ChannelEvent& e : events) {
    ordered_json entry = ordered_json::array({e.tick, e.values[0]});
    if (values == 2) entry.push_back(e.values[1]);
    list.push_back(std::move(entry));
  }
  return list;
}

// A name when the value indexes the table, else the bare number; `Reader::named` accepts either.
ordered_json nameOrNumber(uint8_t value, const std::string_view* names, size_t count) {
  if (value < count) return std::string(names[value]);
  return value;
}

ordered_json bankToJson(const Bank& bank) {
  // With no programs map every patch counts as played. Program entries beyond the patch count are
  // skipped here rather than reported.
  std::vector<bool> played(bank.patches.size(), bank.programs.empty());
  for (const uint32_t patch : bank.programs) {
    if (patch < played.size()) played[patch] = true;
  }
  ordered_json patches = ordered_json::array();
  for (size_t n = 0; n < bank.patches.size(); ++n) {
    const Patch& patch = bank.patches[n];
    ordered_json p;
    // Only a patch no program plays gets the mark. The reader demands it for such a patch whenever
    // a programs map is present.
    if (!played[n]) p["unplayed"] = true;
    p["polyphony"] = patch.polyphony;
    ordered_json parameters;
    for (size_t i = 0; i < patch.parameters.size(); ++i) {
      parameters[std::string(kPatchParameterNames[i])] = patch.parameters[i];
    }
    p["parameters"] = std::move(parameters);
    ordered_json modulation = ordered_json::array();
    for (const Modulation& m : patch.modulation) {
      ordered_json entry;
      entry["source"] =
          nameOrNumber(m.source, kModulationSourceNames.data(), kModulationSourceNames.size());
      entry["amount"] = m.amount;
      entry["destination"] =
          nameOrNumber(m.destination, kPatchParameterNames.data(), kPatchParameterNames.size());
      modulation.push_back(std::move(entry));
    }
    p["modulation"] = std::move(modulation);
    patches.push_back(std::move(p));
  }
  ordered_json out;
  out["patches"] = std::move(patches);
  // An absent "programs" means the identity map: program n plays patch n.
  if (!bank.programs.empty()) out["programs"] = bank.programs;
  return out;
}

ordered_json toJson(const ModuleModel& model) {
  ordered_json out;
  out["qltModule"] = kFormVersion;
  out["timeDivision"] = model.timeDivision;
  out["lastTick"] = model.lastTick;
  ordered_json tempo = ordered_json::array();
  for (const TempoEvent& e : model.tempo) {
    ordered_json entry;
    entry["tick"] = e.tick;
    entry["tempo"] = e.tempo;
    entry["signature"] = e.signature;
    tempo.push_back(std::move(entry));
  }
  out["tempo"] = std::move(tempo);
  ordered_json channels = ordered_json::array();
  // Channels with no events are left out, so each entry carries its own number.
  for (int ch = 0; ch < 16; ++ch) {
    const ChannelEvents& c = model.channels[ch];
    if (c.empty()) continue;
    ordered_json channel;
    channel["channel"] = ch;
    channel["notes"] = eventsToJson(c.notes, 2);
    if (!c.programs.empty()) channel["programs"] = eventsToJson(c.programs, 1);
    if (!c.pitchBends.empty()) channel["pitchBends"] = eventsToJson(c.pitchBends, 2);
    ordered_json controllers = ordered_json::object();
    for (int k = 0; k < 7; ++k) {
      if (!c.controllers[k].empty())
        controllers[kControllerKeys[k]] = eventsToJson(c.controllers[k], 1);
    }
    if (!controllers.empty()) channel["controllers"] = std::move(controllers);
    channels.push_back(std::move(channel));
  }
  out["channels"] = std::move(channels);
  // Named keys only when the block has exactly one byte per known global parameter; any other size
  // is kept as hex, which the reader also accepts.
  if (model.globals.size() == kGlobalParameterNames.size()) {
    ordered_json globals;
    for (size_t i = 0; i < model.globals.size(); ++i) {
      globals[std::string(kGlobalParameterNames[i])] = model.globals[i];
    }
    out["globals"] = std::move(globals);
  } else {
    out["globals"] = hex(model.globals);
  }
  // A structured bank when the model has one, otherwise the raw bank bytes as hex.
  out["bank"] = model.bank ? bankToJson(*model.bank) : ordered_json(hex(model.rawBank));
  if (model.rawSpeech) {
    ordered_json speech;
    speech["size"] = model.rawSpeech->size;
    speech["bytes"] = hex(model.rawSpeech->bytes);
    out["speech"] = std::move(speech);
  } else {
    ordered_json texts = ordered_json::array();
    for (const std::string& text : model.texts) texts.push_back(latin1ToUtf8(text));
    out["texts"] = std::move(texts);
  }
  // "trailing", last, is written by toJsonText.
  return out;
}

// A value on one line, with a space after each comma and colon (outside strings: each piece is
// a scalar's own dump).
std::string inlined(const ordered_json& value) {
  // Rebuilt recursively instead of using dump, so that separators get a following space. Scalars
  // and keys still come from dump with ensure_ascii set, which keeps the output ASCII.
  if (value.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + inlined(value[i]);
    return out + "]";
  }
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      out += (first ? "" : ", ") + json(it.key()).dump(-1, ' ', true) + ": " + inlined(*it);
      first = false;
    }
    return out + "}";
  }
  return value.dump(-1, ' ', true);
}

// True when any element is itself an array or object.
bool holdsLists(const ordered_json& value) {
  return std::any_of(value.begin(), value.end(),
                     [](const ordered_json& v) { return v.is_array() || v.is_object(); });
}

// Short values on one line, longer ones broken up with two spaces of indent a level: an event
// or a modulation entry a line. ASCII only.
void print(const ordered_json& value, int indent, std::string& out) {
  const bool container = value.is_array() || value.is_object();
  if (!container || value.empty()) {
    out += inlined(value);
    return;
  }
  // A child that itself contains containers forces a line break here. For example, a notes list
  // holds arrays of scalars only, so it stays on one line if it fits in 96 columns with its
  // indent; otherwise it breaks with one event a line.
  const bool nested = std::any_of(value.begin(), value.end(), [](const ordered_json& v) {
    return (v.is_array() || v.is_object()) && holdsLists(v);
  });
  if (!nested) {
    const std::string line = inlined(value);
    if (line.size() + static_cast<size_t>(indent) <= 96) {
      out += line;
      return;
    }
  }
  // Children sit two spaces deeper than the bracket that opens them.
  const std::string pad(static_cast<size_t>(indent) + 2, ' ');
  out += value.is_array() ? "[\n" : "{\n";
  size_t i = 0;
  for (auto it = value.begin(); it != value.end(); ++it, ++i) {
    out += pad;
    if (value.is_object()) out += json(it.key()).dump(-1, ' ', true) + ": ";
    print(*it, indent + 2, out);
    // A comma after every element except the last.
    if (i + 1 < value.size()) out += ",";
    out += "\n";
  }
  out += std::string(static_cast<size_t>(indent), ' ') + (value.is_array() ? "]" : "}");
}

// ---------------------------------------------------------------------------------------------
// Reading

// A reading position in the JSON, for messages: "channels[2].notes[5]".
std::string join(const std::string& path, const std::string& key) {
  // A key that is not a plain word is shown quoted, so that a message stays one line.
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  const std::string shown = plain ? key : json(key).dump(-1, ' ', true);
  // For example, ("", "bank") gives "bank", ("channels[2]", "notes") gives "channels[2].notes",
  // and a key "a b" is appended as "a b" with quotes.
  return path.empty() ? shown : path + "." + shown;
}
// For example, ("tempo", 3) gives "tempo[3]".
std::string at(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Holds the caller's error string. Each check sets it through `fail` and returns false, so callers
// only pass false upward, and the first fault's message is the one kept.
struct Reader {
  std::string& error;

  bool fail(const std::string& path, const std::string& what) {
    // An empty path means the fault is in the root object.
    error = (path.empty() ? std::string("the top level") : path) + ": " + what;
    return false;
  }

  bool integer(const json& v, const std::string& path, int64_t low, int64_t high, int64_t& out) {
    if (!v.is_number_integer()) {
      return fail(path, "expected a whole number, found " + (v.is_number() ? v.dump() : kind(v)));
    }
    // An unsigned value above `high` is rejected before get<int64_t>, so a number beyond the int64
    // range is never converted. For example, 18446744073709551615 against a limit of 255 fails
    // here. `out` is written even on failure, and callers ignore it then.
    const bool tooLarge = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high);
    out = tooLarge ? high : v.get<int64_t>();
    if (tooLarge || out < low || out > high) {
      return fail(path, v.dump() + " is out of range " + std::to_string(low) + " … " +
                            std::to_string(high));
    }
    return true;
  }

  bool byte(const json& v, const std::string& path, uint8_t& out) {
    int64_t value = 0;
    if (!integer(v, path, 0, 255, value)) return false;
    out = static_cast<uint8_t>(value);
    return true;
  }

  bool int32(const json& v, const std::string& path, int32_t& out) {
    int64_t value = 0;
    if (!integer(v, path, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                 value)) {
      return false;
    }
    out = static_cast<int32_t>(value);
    return true;
  }

  // Checks only that no key outside `keys` appears; callers test for required keys themselves.
  bool object(const json& v, const std::string& path, std::initializer_list<const char*> keys) {
    if (!v.is_object()) return fail(path, "expected an object, found " + kind(v));
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; })) {
        return fail(join(path, it.key()), "unknown field");
      }
    }
    return true;
  }

  bool array(const json& v, const std::string& path) {
    if (!v.is_array()) return fail(path, "expected a list, found " + kind(v));
    return true;
  }

  static std::string kind(const json& v) {
    if (v.is_object()) return "an object";
    if (v.is_array()) return "a list";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "true or false";
    if (v.is_null()) return "null";
    return "a number";
  }

  // Digits may be either case. A failure reports the index within the string and leaves `out`
  // holding the bytes decoded so far.
  bool hexBytes(const json& v, const std::string& path, std::vector<uint8_t>& out) {
    if (!v.is_string()) return fail(path, "expected a string of hexadecimal bytes");
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() % 2 != 0) return fail(path, "an odd number of hexadecimal digits");
    out.clear();
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
      int high = hexDigit(s[i]), low = hexDigit(s[i + 1]);
      if (high < 0 || low < 0)
        return fail(path,
                    "not a hexadecimal digit at position " + std::to_string(high < 0 ? i : i + 1));
      out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // One of `names` by name, or a byte by number.
  template <size_t N>
  bool named(const json& v, const std::string& path, const std::array<std::string_view, N>& names,
             const char* what, uint8_t& out) {
    // A string is looked up in `names` with indexOf; a number must be a byte 0 … 255.
    if (v.is_string()) {
      const auto index = indexOf(names, v.get_ref<const std::string&>());
      if (!index) return fail(path, "unknown " + std::string(what) + " " + v.dump());
      out = static_cast<uint8_t>(*index);
      return true;
    }
    return byte(v, path, out);
  }

  // `[tick, value]` or `[tick, value, value]`, ticks in order.
  bool events(const json& v, const std::string& path, int values, std::vector<ChannelEvent>& out) {
    if (!array(v, path)) return false;
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string p = at(path, i);
      const json& e = v[i];
      // Exactly one tick plus `values` values, no more and no fewer.
      if (!e.is_array() || e.size() != static_cast<size_t>(values) + 1) {
        return fail(p,
                    "expected [tick, " + std::string(values == 2 ? "value, value" : "value") + "]");
      }
      ChannelEvent event;
      // Ticks may range from 0 to 2^62. An equal tick passes, since only a decrease fails, which
      // matches the encoder accepting a delta of 0. A gap above 16777215 passes here and is
      // rejected by encode.
      if (!integer(e[0], at(p, 0), 0, int64_t{1} << 62, event.tick)) return false;
      if (!out.empty() && event.tick < out.back().tick) {
        return fail(at(p, 0), "tick " + std::to_string(event.tick) +
                                  " comes before the previous event's " +
                                  std::to_string(out.back().tick));
      }
      for (int k = 0; k < values; ++k) {
        if (!byte(e[k + 1], at(p, static_cast<size_t>(k) + 1), event.values[k])) return false;
      }
      out.push_back(event);
    }
    return true;
  }

  // `seen` is shared across the whole channel list so that a channel number given twice fails.
  // Events are appended into the model's slot for that number.
  bool channel(const json& v, const std::string& path, ModuleModel& model, bool seen[16]) {
    if (!object(v, path, {"channel", "notes", "programs", "pitchBends", "controllers"}))
      return false;
    if (!v.contains("channel")) return fail(path, "the channel number is missing");
    int64_t number = 0;
    if (!integer(v["channel"], join(path, "channel"), 0, 15, number)) return false;
    if (seen[number])
      return fail(join(path, "channel"), "channel " + std::to_string(number) + " appears twice");
    seen[number] = true;
    ChannelEvents& c = model.channels[number];
    if (v.contains("notes") && !events(v["notes"], join(path, "notes"), 2, c.notes)) return false;
    if (v.contains("programs") && !events(v["programs"], join(path, "programs"), 1, c.programs))
      return false;
    if (v.contains("pitchBends") &&
        !events(v["pitchBends"], join(path, "pitchBends"), 2, c.pitchBends)) {
      return false;
    }
    if (v.contains("controllers")) {
      const json& controllers = v["controllers"];
      const std::string cp = join(path, "controllers");
      if (!object(controllers, cp, {"1", "2", "3", "4", "5", "6", "7"})) return false;
      for (int k = 0; k < 7; ++k) {
        if (controllers.contains(kControllerKeys[k]) &&
            !events(controllers[kControllerKeys[k]], join(cp, kControllerKeys[k]), 1,
                    c.controllers[k])) {
          return false;
        }
      }
    }
    // Mirrors the encoder's rule, so the fault shows at its JSON path instead of at encoding.
    if (c.notes.empty() && !c.empty()) {
      return fail(path,
                  "channel " + std::to_string(number) +
                      " has events but no notes: a module keeps a channel's other events only "
                      "when it has notes");
    }
    return true;
  }

  // `unplayed`: whether the patch is marked as one no program plays.
  bool patch(const json& v, const std::string& path, Patch& out, bool& unplayed) {
    if (!object(v, path, {"name", "unplayed", "polyphony", "parameters", "modulation"})) {
      return false;
    }
    // A name must be a string but is not stored in the patch.
    if (v.contains("name") && !v["name"].is_string())
      return fail(join(path, "name"), "expected a string");
    unplayed = false;
    if (v.contains("unplayed")) {
      if (!v["unplayed"].is_boolean())
        return fail(join(path, "unplayed"), "expected true or false");
      unplayed = v["unplayed"].get<bool>();
    }
    // Polyphony defaults to 8. Parameters not listed keep the value a fresh Patch starts with.
    out.polyphony = 8;
    if (v.contains("polyphony") && !byte(v["polyphony"], join(path, "polyphony"), out.polyphony))
      return false;
    if (v.contains("parameters")) {
      const json& parameters = v["parameters"];
      const std::string pp = join(path, "parameters");
      if (!parameters.is_object()) return fail(pp, "expected an object, found " + kind(parameters));
      for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const auto index = indexOf(kPatchParameterNames, it.key());
        if (!index) return fail(join(pp, it.key()), "unknown parameter");
        if (!byte(*it, join(pp, it.key()), out.parameters[*index])) return false;
      }
    }
    if (v.contains("modulation")) {
      const json& list = v["modulation"];
      const std::string mp = join(path, "modulation");
      if (!array(list, mp)) return false;
      // The same 255-entry cap as the encoder's one-byte entry count.
      if (list.size() > 255)
        return fail(mp, std::to_string(list.size()) + " entries (at most 255)");
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string ep = at(mp, i);
        const json& e = list[i];
        if (!object(e, ep, {"source", "amount", "destination"})) return false;
        // All three keys are required.
        for (const char* key : {"source", "amount", "destination"}) {
          if (!e.contains(key)) return fail(ep, std::string("the ") + key + " is missing");
        }
        Modulation m;
        if (!named(e["source"], join(ep, "source"), kModulationSourceNames, "source", m.source) ||
            !byte(e["amount"], join(ep, "amount"), m.amount) ||
            !named(e["destination"], join(ep, "destination"), kPatchParameterNames, "parameter",
                   m.destination)) {
          return false;
        }
        out.modulation.push_back(m);
      }
    }
    return true;
  }

  // `extras` is true only through bankFromJson: it admits a "percussion" key, checked here only as
  // allowed, and skips the unplayed-mark rule. `out` is reset first.
  bool bank(const json& v, const std::string& path, Bank& out, bool extras) {
    if (extras) {
      if (!object(v, path, {"patches", "programs", "percussion"})) return false;
    } else if (!object(v, path, {"patches", "programs"})) {
      return false;
    }
    out = Bank{};
    std::vector<bool> marked;  // patches marked "unplayed"
    const std::string patchesPath = join(path, "patches");
    if (v.contains("patches")) {
      const json& patches = v["patches"];
      if (!array(patches, patchesPath)) return false;
      for (size_t i = 0; i < patches.size(); ++i) {
        Patch p;
        bool unplayed = false;
        if (!patch(patches[i], at(patchesPath, i), p, unplayed)) return false;
        out.patches.push_back(std::move(p));
        marked.push_back(unplayed);
      }
    }
    if (v.contains("programs")) {
      const json& programs = v["programs"];
      const std::string pp = join(path, "programs");
      if (!array(programs, pp)) return false;
      // 262144 four-byte map entries alone would take 1048576 bytes.
      if (programs.size() > 262144) return fail(pp, "more than 262144 programs");
      for (size_t i = 0; i < programs.size(); ++i) {
        int64_t index = 0;
        // The range is 0 … patches − 1. With no patches the upper bound is −1, so any entry fails,
        // and the message is replaced by one naming the real cause. For example, with 3 patches
        // each program must be 0, 1 or 2.
        if (!integer(programs[i], at(pp, i), 0, static_cast<int64_t>(out.patches.size()) - 1,
                     index)) {
          if (out.patches.empty()) return fail(at(pp, i), "the bank has no patches");
          return false;
        }
        out.programs.push_back(static_cast<uint32_t>(index));
      }
    }
    // A module's patch that no program plays is dead weight or a slip in the map, unless the
    // bank says it keeps it on purpose (as dump does for a module that has one). The import
    // bank's patches need no mark: the import keeps only those the song plays.
    if (!extras && !out.programs.empty()) {
      std::vector<bool> played(out.patches.size(), false);
      for (const uint32_t p : out.programs) played[p] = true;
      for (size_t p = 0; p < played.size(); ++p) {
        if (!played[p] && !marked[p]) {
          return fail(at(patchesPath, p),
                      "no program plays this patch; mark it \"unplayed\": true to keep it");
        }
      }
    }
    return true;
  }

  // A JSON string whose code points are U+0001 … U+00FF, as the bytes of a speech text.
  bool text(const json& v, const std::string& path, std::string& out) {
    if (!v.is_string()) return fail(path, "expected a string");
    const std::string& s = v.get_ref<const std::string&>();
    out.clear();
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      unsigned code = c;
      size_t length = 1;
      // A lead byte 0xC0 … 0xDF takes the next byte; any other byte of 0x80 or above fails. For
      // example, C3 A9 gives (3 << 6) | 0x29 = 0xE9, and a lead byte of 0xC4 yields a code of
      // 0x100 or more, which is rejected below.
      if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
        code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        length = 2;
      } else if (c >= 0x80) {
        return fail(path, "character at byte " + std::to_string(i) +
                              " is beyond U+00FF: a speech text holds bytes");
      }
      // A zero is rejected because the encoder stores each text ending in a zero byte.
      if (code == 0 || code > 0xFF) {
        return fail(path, "character at byte " + std::to_string(i) + " is not a byte 1 … 255");
      }
      out.push_back(static_cast<char>(code));
      i += length;
    }
    return true;
  }

  // Unknown top-level keys fail before the model is reset. Past that point absent fields keep
  // ModuleModel's defaults, and a later failure leaves the model partly filled.
  bool module(const json& v, ModuleModel& model) {
    if (!object(v, "",
                {"qltModule", "timeDivision", "lastTick", "tempo", "channels", "globals", "bank",
                 "texts", "speech", "trailing"})) {
      return false;
    }
    model = ModuleModel{};
    if (v.contains("qltModule")) {
      int64_t version = 0;
      if (!integer(v["qltModule"], "qltModule", kFormVersion, kFormVersion, version)) return false;
    }
    if (v.contains("timeDivision")) {
      int64_t division = 0;
      // The division may be any int32, negative values included.
      if (!integer(v["timeDivision"], "timeDivision", std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max(), division)) {
        return false;
      }
      model.timeDivision = static_cast<int32_t>(division);
    }
    if (v.contains("lastTick") && !int32(v["lastTick"], "lastTick", model.lastTick)) return false;
    if (v.contains("tempo")) {
      const json& tempo = v["tempo"];
      if (!array(tempo, "tempo")) return false;
      for (size_t i = 0; i < tempo.size(); ++i) {
        const std::string p = at("tempo", i);
        const json& e = tempo[i];
        if (!object(e, p, {"tick", "tempo", "signature"})) return false;
        TempoEvent event;
        // A missing tick keeps TempoEvent's default, which is still checked against the previous
        // event's tick.
        if (e.contains("tick") &&
            !integer(e["tick"], join(p, "tick"), 0, int64_t{1} << 62, event.tick)) {
          return false;
        }
        if (!model.tempo.empty() && event.tick < model.tempo.back().tick) {
          return fail(join(p, "tick"), "tick " + std::to_string(event.tick) +
                                           " comes before the previous tempo event's");
        }
        if (e.contains("tempo") && !int32(e["tempo"], join(p, "tempo"), event.tempo)) return false;
        if (e.contains("signature")) {
          const json& s = e["signature"];
          const std::string sp = join(p, "signature");
          if (!s.is_array() || s.size() != 3)
            return fail(sp, "expected [numerator, denominator, third byte]");
          for (size_t k = 0; k < 3; ++k) {
            if (!byte(s[k], at(sp, k), event.signature[k])) return false;
          }
        }
        model.tempo.push_back(event);
      }
    }
    if (v.contains("channels")) {
      const json& channels = v["channels"];
      if (!array(channels, "channels")) return false;
      bool seen[16] = {};
      for (size_t i = 0; i < channels.size(); ++i) {
        if (!channel(channels[i], at("channels", i), model, seen)) return false;
      }
    }
    if (v.contains("globals")) {
      const json& globals = v["globals"];
      // The hex form is capped at 16384 bytes, the encoder's limit for the global block.
      if (globals.is_string()) {
        if (!hexBytes(globals, "globals", model.globals)) return false;
        if (model.globals.size() > 16384) return fail("globals", "more than 16384 bytes");
      } else {
        if (!globals.is_object())
          return fail("globals", "expected an object or a string of hexadecimal bytes");
        // The object form sets each named parameter's byte at that parameter's index in the block.
        for (auto it = globals.begin(); it != globals.end(); ++it) {
          const auto index = indexOf(kGlobalParameterNames, it.key());
          if (!index) return fail(join("globals", it.key()), "unknown global parameter");
          if (!byte(*it, join("globals", it.key()), model.globals[*index])) return false;
        }
      }
    }
    if (v.contains("bank")) {
      const json& b = v["bank"];
      // Dropping the structured bank makes the encoder write the raw bytes instead.
      if (b.is_string()) {
        model.bank.reset();
        if (!hexBytes(b, "bank", model.rawBank)) return false;
        if (model.rawBank.size() > 1048576) return fail("bank", "more than 1048576 bytes");
      } else if (!bank(b, "bank", *model.bank, false)) {
        return false;
      }
    }
    // Rejected before either is read.
    if (v.contains("texts") && v.contains("speech")) {
      return fail("speech", "a module has either texts or a raw speech block, not both");
    }
    if (v.contains("texts")) {
      const json& texts = v["texts"];
      if (!array(texts, "texts")) return false;
      if (texts.size() > 256)
        return fail("texts", std::to_string(texts.size()) + " texts (at most 256)");
      for (size_t i = 0; i < texts.size(); ++i) {
        std::string t;
        if (!text(texts[i], at("texts", i), t)) return false;
        model.texts.push_back(std::move(t));
      }
    }
    if (v.contains("speech")) {
      const json& s = v["speech"];
      if (!object(s, "speech", {"size", "bytes"})) return false;
      RawSpeech raw;
      // The size is taken as given, not from the length of the bytes, and the encoder writes it as
      // stored.
      if (s.contains("size") && !int32(s["size"], "speech.size", raw.size)) return false;
      if (s.contains("bytes") && !hexBytes(s["bytes"], "speech.bytes", raw.bytes)) return false;
      model.rawSpeech = std::move(raw);
    }
    if (v.contains("trailing")) {
      if (!hexBytes(v["trailing"], "trailing", model.trailing)) return false;
      if (model.trailing.size() > kMaxTrailingBytes) {
        return fail("trailing", "more than " + std::to_string(kMaxTrailingBytes) + " bytes");
      }
    }
    return true;
  }
};

}  // namespace

std::string toJsonText(const ModuleModel& model) {
  std::string out;
  print(toJson(model), 0, out);
  if (!model.trailing.empty()) {
    // The bytes after the last block, which may run to megabytes, go from the model straight
    // into the text, with no JSON value and its copies between: the text then takes about
    // twice their size, and nothing more. The object printed above ends in "\n}".
    out.resize(out.size() - 2);
    // Two hex digits per byte, plus the key and closing text.
    out.reserve(out.size() + 2 * model.trailing.size() + 24);
    out += ",\n  \"trailing\": \"";
    appendHex(model.trailing, out);
    out += "\"\n}";
  }
  out += "\n";
  return out;
}

bool parseJson(std::string_view text, json& value, std::string& error) {
  try {
    value = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The byte position as a line and column, then what the parser says after its own.
    const size_t position = std::min(e.byte == 0 ? 0 : e.byte - 1, text.size());
    const size_t line =
        1 + static_cast<size_t>(std::count(text.begin(), text.begin() + position, '\n'));
    const size_t lineStart = text.rfind('\n', position == 0 ? 0 : position - 1);
    const size_t column = position - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    std::string what = e.what();
    // Drops the parser's own position prefix, keeping what follows the ": " after "column ".
    const size_t place = what.find("column ");
    const size_t colon = what.find(": ", place == std::string::npos ? 0 : place);
    if (colon != std::string::npos) what = what.substr(colon + 2);
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
    return false;
  } catch (const json::exception& e) {
    // A number beyond what a double holds, and the like.
    std::string what = e.what();
    // Keeps what follows the bracketed id that begins the message.
    const size_t bracket = what.find("] ");
    error = bracket == std::string::npos ? what : what.substr(bracket + 2);
    return false;
  }
  return true;
}

bool fromJsonText(std::string_view text, ModuleModel& model, std::string& error) {
  json value;
  // The model is only touched when the text parses.
  return parseJson(text, value, error) && fromJson(value, model, error);
}

bool fromJson(const json& value, ModuleModel& model, std::string& error) {
  // The Reader writes its failure messages into `error`.
  Reader reader{error};
  return reader.module(value, model);
}

bool bankFromJson(const json& value, const std::string& path, Bank& bank, std::string& error) {
  Reader reader{error};
  // The import form: "percussion" is allowed and unplayed patches need no mark.
  return reader.bank(value, path, bank, true);
}

}  // namespace qlt::tool
