// Writing the JSON form of a module: the model as JSON values, printed for people.
#include "authoring/module_json_writer.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/module_json.h"
#include "authoring/parameter_names.h"
#include "synth/constants.h"

namespace qlt::authoring {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Each byte becomes two lowercase digits, high nibble first: 0x3A becomes "3a".
void appendHex(const std::vector<uint8_t>& bytes, std::string& out) {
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
  // Bytes below 0x80 are copied as they are; the others become two-byte UTF-8. 0xE9 becomes C3 A9,
  // which the reader's `text` decodes back to 0xE9.
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

ordered_json eventsToJson(const std::vector<ChannelEvent>& events, int values) {
  ordered_json list = ordered_json::array();
  for (const ChannelEvent& e : events) {
    // The entry is [tick, value] or [tick, value, value], the shapes the reader's `events` expects
    // for 1 and 2 values.
    ordered_json entry = ordered_json::array({e.tick, e.values[0]});
    if (values == 2) entry.push_back(e.values[1]);
    list.push_back(std::move(entry));
  }
  return list;
}

ordered_json nameOrNumber(uint8_t value, const std::string_view* names, size_t count) {
  // A value past the end of the name table is written as a number instead of a name.
  if (value < count) return std::string(names[value]);
  return value;
}

ordered_json bankToJson(const Bank& bank) {
  // Every patch starts as played when there are no programs, so such a bank marks none "unplayed".
  // This matches the reader, which checks marks only when programs exist. Program indices past the
  // patch list are skipped.
  std::vector<bool> played(bank.patches.size(), bank.programs.empty());
  for (const uint32_t patch : bank.programs) {
    if (patch < played.size()) played[patch] = true;
  }
  ordered_json patches = ordered_json::array();
  for (size_t n = 0; n < bank.patches.size(); ++n) {
    const Patch& patch = bank.patches[n];
    ordered_json p;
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
  // "programs" is left out when empty, which the reader takes as a bank without programs.
  if (!bank.programs.empty()) out["programs"] = bank.programs;
  return out;
}

ordered_json toJson(const ModuleModel& model) {
  // ordered_json keeps keys in insertion order, so the fields print in the order they are set
  // here.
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
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelEvents& c = model.channels[ch];
    // Empty channels are left out. A written channel always has "notes", while the other lists
    // appear only when they hold events.
    if (c.empty()) continue;
    ordered_json channel;
    channel["channel"] = ch;
    channel["notes"] = eventsToJson(c.notes, 2);
    if (!c.programs.empty()) channel["programs"] = eventsToJson(c.programs, 1);
    if (!c.pitchBends.empty()) channel["pitchBends"] = eventsToJson(c.pitchBends, 2);
    ordered_json controllers = ordered_json::object();
    for (int k = 0; k < kControllerCount; ++k) {
      if (!c.controllers[k].empty())
        controllers[kControllerKeys[k]] = eventsToJson(c.controllers[k], 1);
    }
    if (!controllers.empty()) channel["controllers"] = std::move(controllers);
    channels.push_back(std::move(channel));
  }
  out["channels"] = std::move(channels);
  // Globals are written by name only when there is exactly one byte per name; any other size goes
  // out as hexadecimal, the reader's other form.
  if (model.globals.size() == kGlobalParameterNames.size()) {
    ordered_json globals;
    for (size_t i = 0; i < model.globals.size(); ++i) {
      globals[std::string(kGlobalParameterNames[i])] = model.globals[i];
    }
    out["globals"] = std::move(globals);
  } else {
    out["globals"] = hex(model.globals);
  }
  // An engaged bank is written as an object; otherwise the raw bank goes out as a hex string.
  out["bank"] = model.bank ? bankToJson(*model.bank) : ordered_json(hex(model.rawBank));
  // A raw speech block wins over texts, so exactly one of "speech" and "texts" is written. The
  // reader refuses a module with both.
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

bool holdsLists(const ordered_json& value) {
  return std::any_of(value.begin(), value.end(),
                     [](const ordered_json& v) { return v.is_array() || v.is_object(); });
}

// Short values on one line, longer ones broken up with two spaces of indent a level: an event
// or a modulation entry a line. ASCII only.
void print(const ordered_json& value, int indent, std::string& out) {
  const bool container = value.is_array() || value.is_object();
  // Scalars and empty containers always go on one line.
  if (!container || value.empty()) {
    out += inlined(value);
    return;
  }
  // The whole value is refused one line when a child is a container that itself holds a container.
  // A notes list of [tick, key, velocity] events is not nested, so it may stay on one line; a
  // channel object holding such lists is nested and is broken up.
  const bool nested = std::any_of(value.begin(), value.end(), [](const ordered_json& v) {
    return (v.is_array() || v.is_object()) && holdsLists(v);
  });
  if (!nested) {
    const std::string line = inlined(value);
    // Without nesting, the one-line form is used when it fits in 96 columns together with the
    // indent. A longer one is broken with one child per line.
    if (line.size() + static_cast<size_t>(indent) <= 96) {
      out += line;
      return;
    }
  }
  const std::string pad(static_cast<size_t>(indent) + 2, ' ');
  out += value.is_array() ? "[\n" : "{\n";
  size_t i = 0;
  for (auto it = value.begin(); it != value.end(); ++it, ++i) {
    out += pad;
    if (value.is_object()) out += json(it.key()).dump(-1, ' ', true) + ": ";
    print(*it, indent + 2, out);
    // Every child but the last gets a comma.
    if (i + 1 < value.size()) out += ",";
    out += "\n";
  }
  out += std::string(static_cast<size_t>(indent), ' ') + (value.is_array() ? "]" : "}");
}

}  // namespace

std::string toJsonText(const ModuleModel& model) {
  std::string out;
  print(toJson(model), 0, out);
  if (!model.trailing.empty()) {
    // The bytes after the last block, which may run to megabytes, go from the model straight
    // into the text, with no JSON value and its copies between: the text then takes about
    // twice their size, and nothing more. The object printed above ends in "\n}".
    out.resize(out.size() - 2);
    // The reserve covers two digits a byte plus the key, quotes and closing brace.
    out.reserve(out.size() + 2 * model.trailing.size() + 24);
    out += ",\n  \"trailing\": \"";
    appendHex(model.trailing, out);
    out += "\"\n}";
  }
  // The text ends in a newline whether or not trailing bytes were written.
  out += "\n";
  return out;
}

}  // namespace qlt::authoring
