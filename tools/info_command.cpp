// qlt info: what modules hold and how long they play. One module: every field, as text or as
// one JSON object; several: a table of one row each, or JSON lines.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "tools/commands.h"
#include "tools/info_output.h"
#include "tools/info_summary.h"
#include "tools/info_table.h"
#include "tools/module_file.h"

namespace qlt::tool {

namespace {

// The width the table of several modules fits: that of a classic terminal.
constexpr int kTableWidth = 80;

constexpr int kControllerStreams = 7;

// A module opened for info, with what the summary reads from it.
struct Inspected {
  std::unique_ptr<ModulePlayer> player;
  ModuleSummary summary;
  uint64_t fileSize = 0;
};

// Opens the module and records its file size, then summarises it only when the open succeeded; on
// failure the caller skips this module.
bool inspect(const std::string& path, Inspected& out) {
  out.player = openModule(path, nullptr, {}, &out.fileSize);
  if (!out.player) return false;
  out.summary = summarize(out.player->module);
  return true;
}

// A speech text as a JSON string: each byte one character, U+0000 … U+00FF, as the module's
// JSON form writes texts, so that any byte survives.
std::string textAsUtf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
      // 0xA9.
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// A speech text for the terminal: printable ASCII as it is, any other byte as \xNN.
std::string textForTerminal(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is escaped too (as \x5C), so a literal "\x41" in a text cannot be mistaken for
    // an escaped byte.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char escape[8];
      // "\xNN" and its terminator need 5 bytes, which fit the 8-byte buffer.
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      out += escape;
    }
  }
  return out;
}

nlohmann::ordered_json optionalNumber(const std::optional<double>& value) {
  // Absent values become JSON null, so the key is written either way.
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json patchJson(const std::optional<PatchSummary>& patch) {
  // A program whose patch the bank does not hold gets null for "patch".
  if (!patch) return nullptr;
  nlohmann::ordered_json oscillators = nlohmann::ordered_json::array();
  for (int wave : patch->oscillators) oscillators.push_back(oscillatorName(wave));
  nlohmann::ordered_json filters = nlohmann::ordered_json::array();
  for (int mode : patch->filters) filters.push_back(filterName(mode));
  return {{"polyphony", patch->polyphony}, {"oscillators", oscillators}, {"filters", filters}};
}

// The module as one JSON object: the layout's keys first, in the order they have always had,
// then the summary's.
nlohmann::ordered_json moduleJson(const Inspected& in) {
  const ModuleDescription& m = in.player->module;
  const ModuleSummary& s = in.summary;
  nlohmann::ordered_json out;
  out["timeDivision"] = m.timeDivision;
  out["lastTick"] = m.lastTick;
  out["tempoEvents"] = m.tempo.count;
  out["lengthMs"] = lengthMs(*in.player);
  out["globalsSize"] = m.globalsSize;
  out["patchBankSize"] = m.patchBankSize;
  // A speech size below zero is written as 0, the same as in the text output.
  out["speechSize"] = m.speechSize > 0 ? m.speechSize : 0;
  out["speechTexts"] = m.textCount;
  nlohmann::ordered_json channels = nlohmann::ordered_json::array();
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& c = m.channels[ch];
    nlohmann::ordered_json controllers = nlohmann::ordered_json::array();
    // The seven controller counts come from the streams that follow kControllerStream1, in order.
    for (int k = 0; k < kControllerStreams; ++k) {
      controllers.push_back(c.streams[kControllerStream1 + k].count);
    }
    nlohmann::ordered_json patches = nlohmann::ordered_json::array();
    // One entry per program the channel plays, in the order it first plays them; a channel without
    // notes has none.
    for (const ProgramUse& use : s.channels[ch].programs) {
      patches.push_back({{"program", use.program}, {"patch", patchJson(use.patch)}});
    }
    channels.push_back({{"notes", c.streams[kNoteStream].count},
                        {"programs", c.streams[kProgramStream].count},
                        {"pitchBends", c.streams[kPitchBendStream].count},
                        {"controllers", controllers},
                        {"noteOns", s.channels[ch].noteOns},
                        {"patches", patches}});
  }
  out["channels"] = channels;
  out["fileSize"] = in.fileSize;
  out["tempoBpm"] = optionalNumber(s.startBpm);
  out["tempoMinBpm"] = optionalNumber(s.minBpm);
  out["tempoMaxBpm"] = optionalNumber(s.maxBpm);
  // summarize always leaves at least one time signature (4/4 when the tempo track sets none), so
  // front() has an element to read.
  out["timeSignature"] = formatSignature(s.timeSignatures.front());
  nlohmann::ordered_json signatures = nlohmann::ordered_json::array();
  for (const TimeSignature& t : s.timeSignatures) signatures.push_back(formatSignature(t));
  out["timeSignatures"] = signatures;
  out["channelsUsed"] = s.channelsUsed;
  out["noteOns"] = s.noteOns;
  nlohmann::ordered_json texts = nlohmann::ordered_json::array();
  // Re-encoding each text keeps raw speech bytes valid in the UTF-8 that dump writes.
  for (const std::string& text : s.texts) texts.push_back(textAsUtf8(text));
  out["texts"] = texts;
  return out;
}

// Serialises with any byte of a file name that is not UTF-8 replaced, never refused.
std::string dump(const nlohmann::ordered_json& value, int indent) {
  // A negative indent gives one compact line, and a positive one indents the object over several
  // lines.
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void printDetails(PrintedOutput& out, const std::string& name, const Inspected& in) {
  const ModuleDescription& m = in.player->module;
  const ModuleSummary& s = in.summary;
  const int32_t length = lengthMs(*in.player);
  out.printFormatted("file           %s\n", name.c_str());
  out.printFormatted("length         %s (%d ms)\n", formatLength(length).c_str(), length);
  out.printFormatted("time division  %d ticks per quarter note\n", m.timeDivision);
  out.printFormatted("last tick      %d\n", m.lastTick);
  out.printFormatted("tempo events   %d\n", m.tempo.count);
  out.printFormatted("globals        %d bytes\n", m.globalsSize);
  out.printFormatted("patch bank     %d bytes\n", m.patchBankSize);
  out.printFormatted("speech         %d bytes, %d texts\n", m.speechSize > 0 ? m.speechSize : 0,
                     m.textCount);
  out.printFormatted("file size      %llu bytes\n", static_cast<unsigned long long>(in.fileSize));
  out.printFormatted("tempo          %s BPM at the start, %s BPM in all\n",
                     s.startBpm ? formatBpm(*s.startBpm).c_str() : "-",
                     formatBpmRange(s.minBpm, s.maxBpm).c_str());
  // Joins the signatures after the first one. For example, 4/4, 3/4 and 6/8 print as "4/4, then
  // 3/4, 6/8".
  std::string signatures = formatSignature(s.timeSignatures.front());
  for (size_t i = 1; i < s.timeSignatures.size(); ++i) {
    signatures += (i == 1 ? ", then " : ", ") + formatSignature(s.timeSignatures[i]);
  }
  out.printFormatted("time signature %s\n", signatures.c_str());
  out.printFormatted("notes          %lld on %d channels\n", static_cast<long long>(s.noteOns),
                     s.channelsUsed);

  // The header's column widths match the row format below: 7, 7, 8 and 6 characters, then 4 for
  // each controller.
  out.printFormatted("\nchannel   notes programs  bends   c1   c2   c3   c4   c5   c6   c7\n");
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& c = m.channels[ch];
    // Channels are shown from 1, while the arrays index them from 0.
    out.printFormatted("%7d %7d %8d %6d", ch + 1, c.streams[kNoteStream].count,
                       c.streams[kProgramStream].count, c.streams[kPitchBendStream].count);
    for (int k = 0; k < kControllerStreams; ++k) {
      out.printFormatted(" %4d", c.streams[kControllerStream1 + k].count);
    }
    out.printFormatted("\n");
  }

  // Only channels with notes list any programs, so the section is left out when no channel plays.
  if (s.channelsUsed > 0) {
    out.printFormatted("\nchannel program  patch\n");
    for (int ch = 0; ch < kChannelCount; ++ch) {
      for (const ProgramUse& use : s.channels[ch].programs) {
        out.printFormatted("%7d %7d  %s\n", ch + 1, use.program, describePatch(use.patch).c_str());
      }
    }
  }
  if (!s.texts.empty()) {
    out.printFormatted("\nspeech texts\n");
    for (size_t k = 0; k < s.texts.size(); ++k) {
      out.printFormatted("%7zu  %s\n", k, textForTerminal(s.texts[k]).c_str());
    }
  }
}

}  // namespace

int runInfo(const std::vector<std::string>& paths, bool json) {
  PrintedOutput out;
  // A single module prints every field, either as text or as an indented JSON object. Failing to
  // open it ends the command at once with status 1.
  if (paths.size() == 1) {
    Inspected in;
    if (!inspect(paths.front(), in)) return 1;
    if (json) {
      out.print(dump(moduleJson(in), 2) + "\n");
    } else {
      printDetails(out, inputName(paths.front()), in);
    }
    // finish writes what is pending, so even a module that opened gives 1 when standard output
    // failed.
    return out.finish() ? 0 : 1;
  }

  // Several modules: each that fails says so on stderr, the others are still shown.
  int status = 0;
  std::vector<InfoRow> rows;
  for (const std::string& path : paths) {
    // Once standard output has failed, nothing more can be shown, so the remaining modules are not
    // opened.
    if (out.failed()) break;
    Inspected in;
    if (!inspect(path, in)) {
      status = 1;
      continue;
    }
    if (json) {
      nlohmann::ordered_json line;
      line["file"] = inputName(path);
      // ordered_json keeps insertion order, so "file" stays the first key and the module's keys
      // follow it.
      line.update(moduleJson(in));
      // JSON lines are printed as each module is read. Table rows are gathered instead, because
      // column widths depend on every row.
      out.print(dump(line, -1) + "\n");
      continue;
    }
    const ModuleSummary& s = in.summary;
    rows.push_back({inputName(path), lengthMs(*in.player), s.channelsUsed, s.noteOns, s.minBpm,
                    s.maxBpm, s.timeSignatures.front(), in.fileSize});
  }
  // When every module failed, no table is printed, not even its header.
  if (!json && !rows.empty()) out.print(formatInfoTable(rows, kTableWidth));
  // A failed standard output overrides the status from the modules.
  return out.finish() ? status : 1;
}

}  // namespace qlt::tool
