// Reading a module's JSON form: every field checked, every error naming its place.
#include "authoring/module_json_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/json_reader.h"
#include "authoring/module_json.h"
#include "authoring/parameter_names.h"
#include "synth/constants.h"

namespace qlt::authoring {

using nlohmann::json;

namespace {

// The module form's parts on top of the checked reading of values.
struct ModuleReader : JsonReader {
  // `[tick, value]` or `[tick, value, value]`, ticks in order.
  bool events(const json& v, const std::string& path, int values, std::vector<ChannelEvent>& out) {
    if (!array(v, path)) return false;
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string p = indexPath(path, i);
      const json& e = v[i];
      if (!e.is_array() || e.size() != static_cast<size_t>(values) + 1) {
        return fail(p,
                    "expected [tick, " + std::string(values == 2 ? "value, value" : "value") + "]");
      }
      ChannelEvent event;
      // A tick may lie anywhere from 0 to 2^62, and it may equal the previous tick. Ticks 10 then
      // 10 pass, while 10 then 9 fails below. The order check compares only with the last event
      // already in `out`.
      if (!integer(e[0], indexPath(p, 0), 0, int64_t{1} << 62, event.tick)) return false;
      if (!out.empty() && event.tick < out.back().tick) {
        return fail(indexPath(p, 0), "tick " + std::to_string(event.tick) +
                                         " comes before the previous event's " +
                                         std::to_string(out.back().tick));
      }
      // The values go to `event.values[0]` and up. With `values` 1, only the first slot is read
      // from the JSON.
      for (int k = 0; k < values; ++k) {
        if (!byte(e[k + 1], indexPath(p, static_cast<size_t>(k) + 1), event.values[k]))
          return false;
      }
      out.push_back(event);
    }
    return true;
  }

  // `seen` is shared by every entry of the "channels" list, so a channel number given twice is
  // refused. The events are read straight into `model.channels[number]`, so a failure part way
  // leaves the events read so far in the model.
  bool channel(const json& v, const std::string& path, ModuleModel& model,
               bool (&seen)[kChannelCount]) {
    if (!object(v, path, {"channel", "notes", "programs", "pitchBends", "controllers"}))
      return false;
    if (!v.contains("channel")) return fail(path, "the channel number is missing");
    int64_t number = 0;
    if (!integer(v["channel"], keyPath(path, "channel"), 0, kChannelCount - 1, number))
      return false;
    // Indexing `seen` by `number` is only sound because the range check above keeps the number
    // within 0 … kChannelCount − 1.
    if (seen[number])
      return fail(keyPath(path, "channel"), "channel " + std::to_string(number) + " appears twice");
    seen[number] = true;
    ChannelEvents& c = model.channels[number];
    // Notes and pitch bends carry two values after the tick; programs and controller events carry
    // one.
    if (v.contains("notes") && !events(v["notes"], keyPath(path, "notes"), 2, c.notes))
      return false;
    if (v.contains("programs") && !events(v["programs"], keyPath(path, "programs"), 1, c.programs))
      return false;
    if (v.contains("pitchBends") &&
        !events(v["pitchBends"], keyPath(path, "pitchBends"), 2, c.pitchBends)) {
      return false;
    }
    if (v.contains("controllers")) {
      const json& controllers = v["controllers"];
      const std::string cp = keyPath(path, "controllers");
      // Each key "1" … "7" fills `c.controllers[k]`, with k one less than the key: "3" fills
      // `controllers[2]`.
      if (!object(controllers, cp, {"1", "2", "3", "4", "5", "6", "7"})) return false;
      for (int k = 0; k < kControllerCount; ++k) {
        if (controllers.contains(kControllerKeys[k]) &&
            !events(controllers[kControllerKeys[k]], keyPath(cp, kControllerKeys[k]), 1,
                    c.controllers[k])) {
          return false;
        }
      }
    }
    // This runs after every list is read. A channel with programs, pitch bends or controllers but
    // an empty notes list is refused.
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
    if (v.contains("name") && !v["name"].is_string())
      return fail(keyPath(path, "name"), "expected a string");
    // The flag is reset first, so a patch without the key counts as unmarked whatever the caller
    // passed in.
    unplayed = false;
    if (v.contains("unplayed")) {
      if (!v["unplayed"].is_boolean())
        return fail(keyPath(path, "unplayed"), "expected true or false");
      unplayed = v["unplayed"].get<bool>();
    }
    // Polyphony is 8 when the key is absent.
    out.polyphony = 8;
    if (v.contains("polyphony") && !byte(v["polyphony"], keyPath(path, "polyphony"), out.polyphony))
      return false;
    if (v.contains("parameters")) {
      const json& parameters = v["parameters"];
      const std::string pp = keyPath(path, "parameters");
      if (!parameters.is_object()) return fail(pp, "expected an object, found " + kind(parameters));
      // Each key must be in kPatchParameterNames, and its position there picks the slot in
      // `out.parameters`. Parameters that are not named keep the value the Patch started with.
      for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const auto index = indexOf(kPatchParameterNames, it.key());
        if (!index) return fail(keyPath(pp, it.key()), "unknown parameter");
        if (!byte(*it, keyPath(pp, it.key()), out.parameters[*index])) return false;
      }
    }
    if (v.contains("modulation")) {
      const json& list = v["modulation"];
      const std::string mp = keyPath(path, "modulation");
      if (!array(list, mp)) return false;
      if (list.size() > 255)
        return fail(mp, std::to_string(list.size()) + " entries (at most 255)");
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string ep = indexPath(mp, i);
        const json& e = list[i];
        if (!object(e, ep, {"source", "amount", "destination"})) return false;
        // The object check only allows these keys, so their presence is checked here: an entry
        // needs all three.
        for (const char* key : {"source", "amount", "destination"}) {
          if (!e.contains(key)) return fail(ep, std::string("the ") + key + " is missing");
        }
        Modulation m;
        if (!named(e["source"], keyPath(ep, "source"), kModulationSourceNames, "source",
                   m.source) ||
            !byte(e["amount"], keyPath(ep, "amount"), m.amount) ||
            !named(e["destination"], keyPath(ep, "destination"), kPatchParameterNames, "parameter",
                   m.destination)) {
          return false;
        }
        out.modulation.push_back(m);
      }
    }
    return true;
  }

  // With `extras` true, as in bankFromJson, a "percussion" key is also allowed, though it is not
  // read here. The played-patch check below is also skipped.
  bool bank(const json& v, const std::string& path, Bank& out, bool extras) {
    if (extras) {
      if (!object(v, path, {"patches", "programs", "percussion"})) return false;
    } else if (!object(v, path, {"patches", "programs"})) {
      return false;
    }
    // The bank is cleared first, so nothing of the caller's earlier bank survives a successful
    // read.
    out = Bank{};
    // `marked[i]` belongs to `out.patches[i]`; both lists grow together.
    std::vector<bool> marked;  // patches marked "unplayed"
    const std::string patchesPath = keyPath(path, "patches");
    if (v.contains("patches")) {
      const json& patches = v["patches"];
      if (!array(patches, patchesPath)) return false;
      for (size_t i = 0; i < patches.size(); ++i) {
        Patch p;
        bool unplayed = false;
        if (!patch(patches[i], indexPath(patchesPath, i), p, unplayed)) return false;
        out.patches.push_back(std::move(p));
        marked.push_back(unplayed);
      }
    }
    if (v.contains("programs")) {
      const json& programs = v["programs"];
      const std::string pp = keyPath(path, "programs");
      if (!array(programs, pp)) return false;
      if (programs.size() > 262144) return fail(pp, "more than 262144 programs");
      for (size_t i = 0; i < programs.size(); ++i) {
        int64_t index = 0;
        // A program is an index into the patches read above, in the range 0 … size − 1. With no
        // patches the range is 0 … −1 and admits nothing, so the message says the bank has no
        // patches.
        if (!integer(programs[i], indexPath(pp, i), 0, static_cast<int64_t>(out.patches.size()) - 1,
                     index)) {
          if (out.patches.empty()) return fail(indexPath(pp, i), "the bank has no patches");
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
      // Every `p` is in range, because the program indices were checked against the patch count.
      for (const uint32_t p : out.programs) played[p] = true;
      for (size_t p = 0; p < played.size(); ++p) {
        if (!played[p] && !marked[p]) {
          return fail(indexPath(patchesPath, p),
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
      // A lead byte 0xC0 … 0xDF starts a two-byte UTF-8 sequence. "é" is C3 A9, and (0x03 << 6) |
      // 0x29 gives 0xE9. A lead byte that ends the string falls into the branch below and is
      // refused.
      if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
        code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        length = 2;
      } else if (c >= 0x80) {
        return fail(path, "character at byte " + std::to_string(i) +
                              " is beyond U+00FF: a speech text holds bytes");
      }
      // Leads C4 … DF decode above 0xFF and are refused here: C4 80 gives 0x100. Code 0, whether a
      // plain NUL or C0 80, is refused as well.
      if (code == 0 || code > 0xFF) {
        return fail(path, "character at byte " + std::to_string(i) + " is not a byte 1 … 255");
      }
      out.push_back(static_cast<char>(code));
      i += length;
    }
    return true;
  }

  // The tempo map: events in tick order.
  bool tempoMap(const json& tempo, ModuleModel& model) {
    if (!array(tempo, "tempo")) return false;
    for (size_t i = 0; i < tempo.size(); ++i) {
      const std::string p = indexPath("tempo", i);
      const json& e = tempo[i];
      if (!object(e, p, {"tick", "tempo", "signature"})) return false;
      TempoEvent event;
      // Without "tick", the event keeps the tick a TempoEvent starts with. The order check below
      // then compares that tick too.
      if (e.contains("tick") &&
          !integer(e["tick"], keyPath(p, "tick"), 0, int64_t{1} << 62, event.tick)) {
        return false;
      }
      if (!model.tempo.empty() && event.tick < model.tempo.back().tick) {
        return fail(keyPath(p, "tick"), "tick " + std::to_string(event.tick) +
                                            " comes before the previous tempo event's");
      }
      if (e.contains("tempo") && !int32(e["tempo"], keyPath(p, "tempo"), event.tempo)) return false;
      if (e.contains("signature")) {
        const json& s = e["signature"];
        const std::string sp = keyPath(p, "signature");
        // A signature is exactly three bytes; each one is range-checked as a byte.
        if (!s.is_array() || s.size() != 3)
          return fail(sp, "expected [numerator, denominator, third byte]");
        for (size_t k = 0; k < 3; ++k) {
          if (!byte(s[k], indexPath(sp, k), event.signature[k])) return false;
        }
      }
      model.tempo.push_back(event);
    }
    return true;
  }

  // The global parameters by name, or a raw block as hexadecimal bytes.
  bool globals(const json& value, ModuleModel& model) {
    if (value.is_string()) {
      // The limit applies to the decoded bytes, not to the hexadecimal digits.
      if (!hexBytes(value, "globals", model.globals)) return false;
      if (model.globals.size() > 16384) return fail("globals", "more than 16384 bytes");
    } else {
      if (!value.is_object())
        return fail("globals", "expected an object or a string of hexadecimal bytes");
      for (auto it = value.begin(); it != value.end(); ++it) {
        // Each name's position in kGlobalParameterNames picks its byte in `model.globals`.
        const auto index = indexOf(kGlobalParameterNames, it.key());
        if (!index) return fail(keyPath("globals", it.key()), "unknown global parameter");
        if (!byte(*it, keyPath("globals", it.key()), model.globals[*index])) return false;
      }
    }
    return true;
  }

  // The speech texts, or a raw speech block: one or the other.
  bool speech(const json& v, ModuleModel& model) {
    // The writer writes one form or the other, so a module holding both is refused rather than
    // guessed at.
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
        if (!text(texts[i], indexPath("texts", i), t)) return false;
        model.texts.push_back(std::move(t));
      }
    }
    if (v.contains("speech")) {
      const json& s = v["speech"];
      if (!object(s, "speech", {"size", "bytes"})) return false;
      RawSpeech raw;
      if (s.contains("size") && !int32(s["size"], "speech.size", raw.size)) return false;
      if (s.contains("bytes") && !hexBytes(s["bytes"], "speech.bytes", raw.bytes)) return false;
      // The "speech" object alone selects the raw form, even when "size" and "bytes" are both
      // absent.
      model.rawSpeech = std::move(raw);
    }
    return true;
  }

  bool module(const json& v, ModuleModel& model) {
    // The root's path is the empty string, so its errors carry no place prefix.
    if (!object(v, "",
                {"qltModule", "timeDivision", "lastTick", "tempo", "channels", "globals", "bank",
                 "texts", "speech", "trailing"})) {
      return false;
    }
    // The model is reset before any field is read. Absent keys therefore keep the defaults, and a
    // failure leaves a partly filled model.
    model = ModuleModel{};
    if (v.contains("qltModule")) {
      int64_t version = 0;
      // Only the exact form version is accepted; a document without the key is read as this
      // version.
      if (!integer(v["qltModule"], "qltModule", kFormVersion, kFormVersion, version)) return false;
    }
    if (v.contains("timeDivision")) {
      int64_t division = 0;
      if (!integer(v["timeDivision"], "timeDivision", std::numeric_limits<int32_t>::min(),
                   std::numeric_limits<int32_t>::max(), division)) {
        return false;
      }
      model.timeDivision = static_cast<int32_t>(division);
    }
    if (v.contains("lastTick") && !int32(v["lastTick"], "lastTick", model.lastTick)) return false;
    if (v.contains("tempo") && !tempoMap(v["tempo"], model)) return false;
    if (v.contains("channels")) {
      const json& channels = v["channels"];
      if (!array(channels, "channels")) return false;
      bool seen[kChannelCount] = {};
      for (size_t i = 0; i < channels.size(); ++i) {
        if (!channel(channels[i], indexPath("channels", i), model, seen)) return false;
      }
    }
    if (v.contains("globals") && !globals(v["globals"], model)) return false;
    if (v.contains("bank")) {
      const json& b = v["bank"];
      // A hex string selects the raw bank, and the reset bank marks that choice. The writer makes
      // the same choice the other way round. An object is read into the model's bank.
      if (b.is_string()) {
        model.bank.reset();
        if (!hexBytes(b, "bank", model.rawBank)) return false;
        if (model.rawBank.size() > 1048576) return fail("bank", "more than 1048576 bytes");
      } else if (!bank(b, "bank", *model.bank, false)) {
        return false;
      }
    }
    // This is called whether or not either key is present, because `speech` itself checks both
    // "texts" and "speech".
    if (!speech(v, model)) return false;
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
    // The parser's message carries its own line and column ("… column 3: syntax error …"). Only
    // what follows the ": " after "column " is kept, so the place is not given twice.
    const size_t place = what.find("column ");
    const size_t colon = what.find(": ", place == std::string::npos ? 0 : place);
    if (colon != std::string::npos) what = what.substr(colon + 2);
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
    return false;
  } catch (const json::exception& e) {
    // A number beyond what a double holds, and the like.
    std::string what = e.what();
    // The library's bracketed exception id and the space after it are dropped.
    const size_t bracket = what.find("] ");
    error = bracket == std::string::npos ? what : what.substr(bracket + 2);
    return false;
  }
  return true;
}

bool fromJsonText(std::string_view text, ModuleModel& model, std::string& error) {
  json value;
  // fromJson runs only after parsing succeeds; both steps report into the same `error`.
  return parseJson(text, value, error) && fromJson(value, model, error);
}

bool fromJson(const json& value, ModuleModel& model, std::string& error) {
  // The reader's base is built from the caller's `error`, the string this function reports in.
  ModuleReader reader{{error}};
  return reader.module(value, model);
}

bool bankFromJson(const json& value, const std::string& path, Bank& bank, std::string& error) {
  ModuleReader reader{{error}};
  // The import bank's form allows "percussion" and needs no "unplayed" marks.
  return reader.bank(value, path, bank, true);
}

}  // namespace qlt::authoring
