// Reading a module into the model: what the tools would write as patches, texts and events,
// the rest kept raw.
#include "authoring/module_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "authoring/module_model.h"
#include "player/event_stream.h"
#include "player/module_format.h"
#include "synth/constants.h"
#include "synth/little_endian.h"
#include "synth/parameter_layout.h"

namespace qlt::authoring {

namespace {

// A patch before its modulation entries: the parameters, polyphony and the entry count.
constexpr int kPatchHeader = PatchLayout::kModulationEntries;
constexpr int kEntrySize = PatchLayout::kModulationEntrySize;

// The events of one stream, with absolute ticks and the values undone from their differences.
std::vector<ChannelEvent> readStream(const uint8_t* image, const StreamInfo& info, int planes) {
  std::vector<ChannelEvent> events(static_cast<size_t>(info.count));
  const size_t n = events.size();
  const uint8_t* p = image + info.start;
  int64_t tick = 0;
  for (size_t i = 0; i < n; ++i) {
    tick += eventDelta(p + i, n);
    events[i].tick = tick;
  }
  for (int plane = 0; plane < planes; ++plane) {
    uint8_t value = 0;
    for (size_t i = 0; i < n; ++i) {
      value = static_cast<uint8_t>(value + valueDifference(p + i, n, plane));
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
    tick += eventDelta(t + i, g);
    e.tick = tick;
    e.tempo = trackTempo(t, g, i);
    // The time signature's three planes follow the tempos, four bytes each.
    const uint8_t* signature = t + (kDeltaPlanes + 4) * g + i;
    e.signature = {signature[0], signature[g], signature[2 * g]};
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
    for (int ctl = 0; ctl < kControllerCount; ++ctl) {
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

}  // namespace qlt::authoring
