#include "authoring/module_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "player/module_format.h"
#include "synth/constants.h"
#include "synth/little_endian.h"
#include "synth/parameter_layout.h"

namespace qlt::tool {

namespace {

constexpr int64_t kMaxDelta = 0xFFFFFF;
// A patch before its modulation entries: the parameters, polyphony and the entry count.
constexpr int kPatchHeader = PatchLayout::kModulationEntries;
constexpr int kEntrySize = PatchLayout::kModulationEntrySize;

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
  for (int shift = 0; shift < 24; shift += 8) {
    for (uint32_t d : deltas) out.push_back(static_cast<uint8_t>(d >> shift));
  }
  return true;
}

// A channel stream: its count, delta planes and value planes, each value stored as the
// difference from the previous event's (modulo 256).
bool putStream(std::vector<uint8_t>& out, const std::vector<ChannelEvent>& events, int planes,
               const std::string& what, std::string& error) {
  putInt32(out, static_cast<int64_t>(events.size()));
  std::vector<int64_t> ticks;
  for (const ChannelEvent& e : events) ticks.push_back(e.tick);
  if (!putDeltas(out, ticks, what, error)) return false;
  for (int plane = 0; plane < planes; ++plane) {
    uint8_t previous = 0;
    for (const ChannelEvent& e : events) {
      out.push_back(static_cast<uint8_t>(e.values[plane] - previous));
      previous = e.values[plane];
    }
  }
  return true;
}

bool putBank(std::vector<uint8_t>& out, const Bank& bank, std::string& error) {
  const size_t entries = bank.programs.empty() ? bank.patches.size() : bank.programs.size();
  std::vector<uint32_t> starts;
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
  if (offset > static_cast<uint64_t>(kMaxPatchBankSize)) {
    error = "the bank takes " + std::to_string(offset) + " bytes (at most 1048576)";
    return false;
  }
  putInt32(out, static_cast<int64_t>(offset));
  std::vector<bool> played(bank.patches.size(), bank.programs.empty());
  for (size_t program = 0; program < entries; ++program) {
    const size_t patch = bank.programs.empty() ? program : bank.programs[program];
    if (patch >= bank.patches.size()) {
      error = "program " + std::to_string(program) + " plays patch " + std::to_string(patch) +
              ", but the bank has " + std::to_string(bank.patches.size()) + " patches";
      return false;
    }
    played[patch] = true;
    putInt32(out, starts[patch]);
  }
  // The first patch starts where the map ends, and a reader finds that end as the smallest
  // offset in the map: a first patch no program plays would hide it. Other patches no program
  // plays are kept (the JSON form asks for them to be marked).
  if (!played.empty() && !played[0]) {
    error = "no program plays patch 0, whose start marks where the program map ends";
    return false;
  }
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
    putInt32(out, model.rawSpeech->size);
    out.insert(out.end(), model.rawSpeech->bytes.begin(), model.rawSpeech->bytes.end());
    return true;
  }
  if (model.texts.empty()) {
    putInt32(out, 0);
    return true;
  }
  if (model.texts.size() > kSpeechTableSize) {
    error = "there are " + std::to_string(model.texts.size()) + " speech texts (at most 256)";
    return false;
  }
  const size_t count = model.texts.size();
  size_t size = 4 + 4 * count;
  for (size_t k = 0; k < count; ++k) {
    if (model.texts[k].find('\0') != std::string::npos) {
      error = "speech text " + std::to_string(k) + " holds a zero byte";
      return false;
    }
    size += model.texts[k].size() + 1;
  }
  if (size > static_cast<size_t>(kMaxSpeechSize)) {
    error = "the speech texts take " + std::to_string(size) + " bytes (at most 8191)";
    return false;
  }
  putInt32(out, static_cast<int64_t>(size));
  putInt32(out, static_cast<int64_t>(count));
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

// The events of one stream, with absolute ticks and the values undone from their differences.
std::vector<ChannelEvent> readStream(const uint8_t* image, const StreamInfo& info, int planes) {
  std::vector<ChannelEvent> events(static_cast<size_t>(info.count));
  const size_t n = events.size();
  const uint8_t* p = image + info.start;
  int64_t tick = 0;
  for (size_t i = 0; i < n; ++i) {
    tick += int64_t{p[i]} | int64_t{p[n + i]} << 8 | int64_t{p[2 * n + i]} << 16;
    events[i].tick = tick;
  }
  for (int plane = 0; plane < planes; ++plane) {
    uint8_t value = 0;
    for (size_t i = 0; i < n; ++i) {
      value = static_cast<uint8_t>(value + p[(3 + plane) * n + i]);
      events[i].values[plane] = value;
    }
  }
  return events;
}

// The bank as patches and a map, when it is laid out as `encode` lays it out: a map whose
// smallest offset is its own end, then the patches one after another to the bank's end, with
// every map entry at the start of one of them.
std::optional<Bank> readBank(const uint8_t* bank, size_t size) {
  if (size == 0) return Bank{};
  // The map ends where the first patch begins: its length follows from the smallest entry.
  uint64_t mapEnd = UINT64_MAX;
  std::vector<uint32_t> map;
  for (size_t i = 0; 4 * i < mapEnd; ++i) {
    if (4 * i + 4 > size) return std::nullopt;
    map.push_back(readU32(bank + 4 * i));
    mapEnd = std::min<uint64_t>(mapEnd, map.back());
  }
  if (mapEnd != 4 * map.size()) return std::nullopt;
  Bank result;
  std::vector<uint32_t> starts;
  for (uint64_t at = mapEnd; at < size;) {
    if (at + kPatchHeader > size) return std::nullopt;
    Patch patch;
    std::memcpy(patch.parameters.data(), bank + at, PatchLayout::kParameterCount);
    patch.polyphony = bank[at + PatchLayout::kPolyphony];
    const size_t entries = bank[at + PatchLayout::kModulationCount];
    if (at + kPatchHeader + kEntrySize * entries > size) return std::nullopt;
    for (size_t e = 0; e < entries; ++e) {
      const uint8_t* m = bank + at + kPatchHeader + kEntrySize * e;
      patch.modulation.push_back({m[0], m[1], m[2]});
    }
    starts.push_back(static_cast<uint32_t>(at));
    result.patches.push_back(std::move(patch));
    at += kPatchHeader + kEntrySize * entries;
  }
  bool identity = map.size() == starts.size();
  for (size_t program = 0; program < map.size(); ++program) {
    const auto found = std::find(starts.begin(), starts.end(), map[program]);
    if (found == starts.end()) return std::nullopt;
    const uint32_t patch = static_cast<uint32_t>(found - starts.begin());
    result.programs.push_back(patch);
    identity = identity && patch == program;
  }
  if (identity) result.programs.clear();
  return result;
}

// The texts of a speech block laid out as `encode` lays it out: the count, offsets that follow
// one another without gaps, each text ending with a zero right before the next, the last at
// the block's end.
std::optional<std::vector<std::string>> readTexts(const uint8_t* block, size_t size) {
  if (size < 4) return std::nullopt;
  const int32_t count = readI32(block);
  if (count < 1 || count > kSpeechTableSize || 4 + 4 * static_cast<size_t>(count) > size) {
    return std::nullopt;
  }
  std::vector<std::string> texts;
  size_t expected = 4 + 4 * static_cast<size_t>(count);
  for (int32_t k = 0; k < count; ++k) {
    if (readU32(block + 4 + 4 * k) != expected) return std::nullopt;
    const uint8_t* start = block + expected;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(start, 0, size - expected));
    if (end == nullptr) return std::nullopt;
    texts.emplace_back(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
    expected += texts.back().size() + 1;
  }
  if (expected != size) return std::nullopt;
  return texts;
}

}  // namespace

bool ChannelEvents::empty() const {
  if (!notes.empty() || !programs.empty() || !pitchBends.empty()) return false;
  for (const auto& c : controllers) {
    if (!c.empty()) return false;
  }
  return true;
}

bool encode(const ModuleModel& model, std::vector<uint8_t>& bytes, std::string& error) {
  std::vector<uint8_t> out;
  putInt32(out, model.timeDivision);
  putInt32(out, model.lastTick);
  putInt32(out, static_cast<int64_t>(model.tempo.size()));
  std::vector<int64_t> tempoTicks;
  for (const TempoEvent& e : model.tempo) tempoTicks.push_back(e.tick);
  if (!putDeltas(out, tempoTicks, "tempo", error)) return false;
  for (const TempoEvent& e : model.tempo) putInt32(out, e.tempo);
  for (int k = 0; k < 3; ++k) {
    for (const TempoEvent& e : model.tempo) out.push_back(e.signature[k]);
  }

  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelEvents& c = model.channels[ch];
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
    for (int ctl = 0; ctl < 7; ++ctl) {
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
  if (!parse(out.data(), out.size(), check, reason)) {
    error = "the module would not open: " + reason;
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool decode(const uint8_t* bytes, size_t size, ModuleModel& model, std::vector<std::string>& notes,
            std::string& error) {
  ModuleDescription d{};
  if (!parse(bytes, size, d, error)) return false;
  model = ModuleModel{};
  model.timeDivision = readI32(bytes);
  model.lastTick = d.lastTick;

  const size_t g = static_cast<size_t>(d.tempo.count);
  const uint8_t* t = bytes + d.tempo.start;
  int64_t tick = 0;
  for (size_t i = 0; i < g; ++i) {
    TempoEvent e;
    tick += int64_t{t[i]} | int64_t{t[g + i]} << 8 | int64_t{t[2 * g + i]} << 16;
    e.tick = tick;
    e.tempo = readI32(t + 3 * g + 4 * i);
    e.signature = {t[7 * g + i], t[8 * g + i], t[9 * g + i]};
    model.tempo.push_back(e);
  }

  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& info = d.channels[ch];
    ChannelEvents& c = model.channels[ch];
    if (info.streams[kNoteStream].count == 0) {
      // A channel without notes stores nothing else; a count of zero with planes after it is
      // the same file either way.
      continue;
    }
    c.notes = readStream(bytes, info.streams[kNoteStream], 2);
    c.programs = readStream(bytes, info.streams[kProgramStream], 1);
    c.pitchBends = readStream(bytes, info.streams[kPitchBendStream], 2);
    for (int ctl = 0; ctl < 7; ++ctl) {
      c.controllers[ctl] = readStream(bytes, info.streams[kControllerStream1 + ctl], 1);
    }
  }

  model.globals.assign(bytes + d.globalsStart, bytes + d.globalsStart + d.globalsSize);
  if (d.globalsSize != GlobalParams::kCount) {
    notes.push_back("the global block is " + std::to_string(d.globalsSize) + " bytes long, not " +
                    std::to_string(GlobalParams::kCount) + ": kept as raw bytes");
  }

  model.bank = readBank(bytes + d.patchBankStart, static_cast<size_t>(d.patchBankSize));
  if (!model.bank) {
    model.rawBank.assign(bytes + d.patchBankStart, bytes + d.patchBankStart + d.patchBankSize);
    notes.push_back(
        "the patch bank is not laid out as a map followed by its patches in order: "
        "kept as raw bytes");
  }

  // The speech block follows the bank's size field and bytes.
  const size_t speechField = d.patchBankStart + static_cast<size_t>(d.patchBankSize);
  size_t end = speechField + 4;
  if (d.speechSize >= 1 && d.speechSize <= kMaxSpeechSize) {
    const size_t blockSize = static_cast<size_t>(d.speechSize);
    auto texts = readTexts(bytes + end, blockSize);
    if (texts) {
      model.texts = std::move(*texts);
    } else {
      model.rawSpeech = RawSpeech{d.speechSize, {bytes + end, bytes + end + blockSize}};
      notes.push_back(
          "the speech block is not laid out as texts following their offsets in "
          "order: kept as raw bytes");
    }
    end += blockSize;
  } else if (d.speechSize != 0) {
    model.rawSpeech = RawSpeech{d.speechSize, {}};
    notes.push_back("the speech size field is " + std::to_string(d.speechSize) +
                    ", which holds no texts: kept as it is");
  }
  if (end < size) {
    model.trailing.assign(bytes + end, bytes + size);
    notes.push_back(std::to_string(size - end) + " bytes follow the last block: kept as raw bytes");
  }
  return true;
}

}  // namespace qlt::tool
