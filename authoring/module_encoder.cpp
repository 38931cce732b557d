// Writing a module: the model as the bytes of a ".qlt" file.
#include "authoring/module_encoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "authoring/module_model.h"
#include "player/module_format.h"
#include "synth/constants.h"
#include "synth/little_endian.h"
#include "synth/parameter_layout.h"

namespace qlt::authoring {

namespace {

// The largest gap between consecutive events that the three one-byte delta planes can hold (24
// bits).
constexpr int64_t kMaxDelta = 0xFFFFFF;
// A patch before its modulation entries: the parameters, polyphony and the entry count.
constexpr int kPatchHeader = PatchLayout::kModulationEntries;
// A patch takes kPatchHeader + kEntrySize × (its modulation entries) bytes; putBank's offsets rest
// on this.
constexpr int kEntrySize = PatchLayout::kModulationEntrySize;

// Little-endian, low 32 bits only: 300 gives 2C 01 00 00, and −1 gives FF FF FF FF.
void putInt32(std::vector<uint8_t>& out, int64_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string channelName(int channel) { return "channel " + std::to_string(channel); }

// The three delta planes of a stream whose events lie at `ticks`.
bool putDeltas(std::vector<uint8_t>& out, const std::vector<int64_t>& ticks,
               const std::string& what, std::string& error) {
  std::vector<uint32_t> deltas;
  int64_t previous = 0;
  for (size_t i = 0; i < ticks.size(); ++i) {
    // The first event is measured from tick 0. Equal ticks give a delta of 0, which is allowed.
    const int64_t delta = ticks[i] - previous;
    if (delta < 0) {
      error = what + ": event " + std::to_string(i) + " at tick " + std::to_string(ticks[i]) +
              " comes before the previous one";
      return false;
    }
    if (delta > kMaxDelta) {
      error = what + ": event " + std::to_string(i) + " lies " + std::to_string(delta) +
              " ticks after the previous one (at most 16777215)";
      return false;
    }
    deltas.push_back(static_cast<uint32_t>(delta));
    previous = ticks[i];
  }
  // All low bytes first, then all middle bytes, then all high bytes. For example, ticks 0 and 300
  // give deltas 0 and 0x12C, written as 00 2C, 00 01, 00 00.
  for (int shift = 0; shift < 24; shift += 8) {
    for (uint32_t d : deltas) out.push_back(static_cast<uint8_t>(d >> shift));
  }
  return true;
}

// A channel stream: its count, delta planes and value planes, each value stored as the
// difference from the previous event's (modulo 256).
bool putStream(std::vector<uint8_t>& out, const std::vector<ChannelEvent>& events, int planes,
               const std::string& what, std::string& error) {
  // The count comes first; every plane after it holds exactly this many bytes.
  putInt32(out, static_cast<int64_t>(events.size()));
  std::vector<int64_t> ticks;
  for (const ChannelEvent& e : events) ticks.push_back(e.tick);
  if (!putDeltas(out, ticks, what, error)) return false;
  for (int plane = 0; plane < planes; ++plane) {
    uint8_t previous = 0;
    for (const ChannelEvent& e : events) {
      // For example, values 60, 64, 62 are stored as 60, 4, 254, since 62 − 64 wraps to 254.
      out.push_back(static_cast<uint8_t>(e.values[plane] - previous));
      previous = e.values[plane];
    }
  }
  return true;
}

bool putBank(std::vector<uint8_t>& out, const Bank& bank, std::string& error) {
  // Without a programs map there is one entry per patch, and program n plays patch n.
  const size_t entries = bank.programs.empty() ? bank.patches.size() : bank.programs.size();
  std::vector<uint32_t> starts;
  // Offsets count from the start of the map, which holds 4 bytes per program; patches follow in
  // bank order. For example, two programs over patches with 0 and 1 entries start at 8 and 8 +
  // kPatchHeader.
  uint64_t offset = 4 * entries;
  for (size_t p = 0; p < bank.patches.size(); ++p) {
    if (bank.patches[p].modulation.size() > 255) {
      error = "patch " + std::to_string(p) + " has " +
              std::to_string(bank.patches[p].modulation.size()) +
              " modulation entries (at most 255)";
      return false;
    }
    starts.push_back(static_cast<uint32_t>(offset));
    offset += kPatchHeader + kEntrySize * bank.patches[p].modulation.size();
  }
  // The sum is kept in 64 bits, so a huge bank cannot wrap before this check. The size written
  // covers the map and the patches, but not the size field itself.
  if (offset > static_cast<uint64_t>(kMaxPatchBankSize)) {
    error = "the bank takes " + std::to_string(offset) + " bytes (at most 1048576)";
    return false;
  }
  putInt32(out, static_cast<int64_t>(offset));
  // With the identity map every patch is already played.
  std::vector<bool> played(bank.patches.size(), bank.programs.empty());
  for (size_t program = 0; program < entries; ++program) {
    const size_t patch = bank.programs.empty() ? program : bank.programs[program];
    if (patch >= bank.patches.size()) {
      error = "program " + std::to_string(program) + " plays patch " + std::to_string(patch) +
              ", but the bank has " + std::to_string(bank.patches.size()) + " patches";
      return false;
    }
    played[patch] = true;
    // Several programs may share one patch, and that patch's start is then written once for each.
    putInt32(out, starts[patch]);
  }
  // The first patch starts where the map ends, and a reader finds that end as the smallest
  // offset in the map: a first patch no program plays would hide it. Other patches no program
  // plays are kept (the JSON form asks for them to be marked).
  if (!played.empty() && !played[0]) {
    error = "no program plays patch 0, whose start marks where the program map ends";
    return false;
  }
  // Written in bank order, the order the starts were computed in.
  for (const Patch& patch : bank.patches) {
    out.insert(out.end(), patch.parameters.begin(), patch.parameters.end());
    out.push_back(patch.polyphony);
    out.push_back(static_cast<uint8_t>(patch.modulation.size()));
    for (const Modulation& m : patch.modulation) {
      out.insert(out.end(), {m.source, m.amount, m.destination});
    }
  }
  return true;
}

bool putSpeech(std::vector<uint8_t>& out, const ModuleModel& model, std::string& error) {
  if (model.rawSpeech) {
    // The stored size is written as is, not recomputed from the bytes.
    putInt32(out, model.rawSpeech->size);
    out.insert(out.end(), model.rawSpeech->bytes.begin(), model.rawSpeech->bytes.end());
    return true;
  }
  if (model.texts.empty()) {
    // No texts: the block is just a zero size.
    putInt32(out, 0);
    return true;
  }
  if (model.texts.size() > kSpeechTableSize) {
    error = "there are " + std::to_string(model.texts.size()) + " speech texts (at most 256)";
    return false;
  }
  const size_t count = model.texts.size();
  // The count, one offset per text, then each text and its zero terminator. For example, "hi" and
  // "a" take 4 + 8 + 3 + 2 = 17 bytes, with offsets 12 and 15.
  size_t size = 4 + 4 * count;
  for (size_t k = 0; k < count; ++k) {
    if (model.texts[k].find('\0') != std::string::npos) {
      error = "speech text " + std::to_string(k) + " holds a zero byte";
      return false;
    }
    size += model.texts[k].size() + 1;
  }
  if (size > static_cast<size_t>(kMaxSpeechSize)) {
    error = "the speech texts take " + std::to_string(size) + " bytes (at most " +
            std::to_string(kMaxSpeechSize) + ")";
    return false;
  }
  putInt32(out, static_cast<int64_t>(size));
  putInt32(out, static_cast<int64_t>(count));
  // Offsets count from the count field, the first byte after the size.
  size_t offset = 4 + 4 * count;
  for (const std::string& text : model.texts) {
    putInt32(out, static_cast<int64_t>(offset));
    offset += text.size() + 1;
  }
  for (const std::string& text : model.texts) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  return true;
}

}  // namespace

bool encode(const ModuleModel& model, std::vector<uint8_t>& bytes, std::string& error) {
  std::vector<uint8_t> out;
  // The header comes first: time division, last tick and the tempo event count.
  putInt32(out, model.timeDivision);
  putInt32(out, model.lastTick);
  putInt32(out, static_cast<int64_t>(model.tempo.size()));
  std::vector<int64_t> tempoTicks;
  for (const TempoEvent& e : model.tempo) tempoTicks.push_back(e.tick);
  if (!putDeltas(out, tempoTicks, "tempo", error)) return false;
  // After the tempo deltas, each tempo as a full int32, then the signatures as three byte planes.
  for (const TempoEvent& e : model.tempo) putInt32(out, e.tempo);
  for (int k = 0; k < 3; ++k) {
    for (const TempoEvent& e : model.tempo) out.push_back(e.signature[k]);
  }

  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelEvents& c = model.channels[ch];
    // A channel without notes is just a zero note count, and none of its other streams follow.
    if (c.notes.empty()) {
      if (!c.empty()) {
        error = channelName(ch) +
                " has events but no notes: a module keeps a channel's other "
                "events only when it has notes";
        return false;
      }
      putInt32(out, 0);
      continue;
    }
    const std::string name = channelName(ch);
    if (!putStream(out, c.notes, 2, name + " notes", error) ||
        !putStream(out, c.programs, 1, name + " programs", error) ||
        !putStream(out, c.pitchBends, 2, name + " pitch bends", error)) {
      return false;
    }
    // Controllers are numbered from 1 in messages, as in the JSON form.
    for (int ctl = 0; ctl < kControllerCount; ++ctl) {
      if (!putStream(out, c.controllers[ctl], 1, name + " controller " + std::to_string(ctl + 1),
                     error)) {
        return false;
      }
    }
  }

  if (model.globals.size() > static_cast<size_t>(kMaxGlobalsSize)) {
    error =
        "the global block takes " + std::to_string(model.globals.size()) + " bytes (at most 16384)";
    return false;
  }
  putInt32(out, static_cast<int64_t>(model.globals.size()));
  out.insert(out.end(), model.globals.begin(), model.globals.end());

  // The structured bank when present, otherwise the raw bank bytes with their size.
  if (model.bank) {
    if (!putBank(out, *model.bank, error)) return false;
  } else {
    if (model.rawBank.size() > static_cast<size_t>(kMaxPatchBankSize)) {
      error = "the bank takes " + std::to_string(model.rawBank.size()) + " bytes (at most 1048576)";
      return false;
    }
    putInt32(out, static_cast<int64_t>(model.rawBank.size()));
    out.insert(out.end(), model.rawBank.begin(), model.rawBank.end());
  }

  if (!putSpeech(out, model, error)) return false;
  out.reserve(out.size() + model.trailing.size());  // no room to spare for a large tail
  out.insert(out.end(), model.trailing.begin(), model.trailing.end());
  // Whatever the model holds, the result must be a module the player opens.
  ModuleDescription check{};
  std::string reason;
  // Parses the finished bytes as the player would. `bytes` is replaced only after this passes, so
  // on any failure the caller's buffer is untouched.
  if (!parse(out.data(), out.size(), check, reason)) {
    error = "the module would not open: " + reason;
    return false;
  }
  bytes = std::move(out);
  return true;
}

}  // namespace qlt::authoring
