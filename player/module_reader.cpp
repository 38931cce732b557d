#include "player/module_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "player/module_format.h"
#include "synth/little_endian.h"

namespace qlt {

namespace {

// Walks a module's layout as parse does, over the part of the file that has arrived. Each step
// either succeeds or leaves in `result` what the walk needs or where the module ends.
struct ExtentWalk {
  const uint8_t* prefix;
  size_t size;
  uint64_t at = 0;  // the next field
  ModuleExtent result{false, 0};

  // The module ends at `end`, once the prefix holds it.
  ModuleExtent endsAt(uint64_t end) const { return {end <= size, end}; }

  // Reads the 32-bit field at `at`; false when it has not arrived.
  bool field(int32_t& value) {
    if (at + 4 > size) {
      result = {false, at + 4};
      return false;
    }
    value = readI32(prefix + at);
    at += 4;
    return true;
  }

  // An event count and its `planes` planes. A negative count ends the module after it.
  bool stream(int planes, int32_t& count) {
    if (!field(count)) return false;
    if (count < 0) {
      result = endsAt(at);
      return false;
    }
    at += static_cast<uint64_t>(planes) * static_cast<uint64_t>(count);
    return true;
  }

  // A block's size and its bytes. A size outside 0 … `limit` ends the module after it.
  bool block(int32_t limit) {
    int32_t bytes = 0;
    if (!field(bytes)) return false;
    if (bytes < 0 || bytes > limit) {
      result = endsAt(at);
      return false;
    }
    at += static_cast<uint64_t>(bytes);
    return true;
  }
};

// Appends bytes from `file` until `bytes` holds `want` of them or the file ends (`ended`).
// The buffer grows with what arrives, not with what the fields claim: a claim of gigabytes
// costs memory only as its bytes come. Returns false on a read error.
bool readUpTo(std::FILE* file, uint64_t want, std::vector<uint8_t>& bytes, bool& ended) {
  constexpr uint64_t kMinimumStep = uint64_t{1} << 20;
  while (!ended && bytes.size() < want) {
    const size_t have = bytes.size();
    const uint64_t step = std::min<uint64_t>(want - have, std::max<uint64_t>(have, kMinimumStep));
    bytes.resize(have + static_cast<size_t>(step));
    const size_t got = std::fread(bytes.data() + have, 1, static_cast<size_t>(step), file);
    bytes.resize(have + got);
    if (got < step) {
      if (std::ferror(file)) return false;
      ended = true;
    }
  }
  return true;
}

ModuleRead readAll(std::FILE* file, std::optional<uint64_t> regularSize, uint64_t maxAfter,
                   std::vector<uint8_t>& bytes, std::string& reason) {
  bytes.clear();
  bool ended = false;
  ModuleExtent extent = moduleExtent(bytes.data(), bytes.size());
  while (!extent.known && !ended) {
    uint64_t want = extent.bytes;
    if (want > kMaxModuleSize) {
      // A regular file no larger than a module is read to its end, for parse to name the part
      // cut short; a stream that claims more is not read on.
      if (!regularSize || *regularSize > kMaxModuleSize) {
        reason = "its fields reach past byte " + std::to_string(kMaxModuleSize) +
                 ", the most a module may take";
        return ModuleRead::TooLarge;
      }
      want = kMaxModuleSize + 1;
    } else if (want == bytes.size() + 1) {
      // A text whose terminating zero has not arrived: read on by half as much again, so that
      // a long one costs a few walks rather than one per byte.
      want += std::min<uint64_t>(bytes.size() / 2, kMaxModuleSize - bytes.size());
    }
    if (!readUpTo(file, want, bytes, ended)) {
      reason = std::strerror(errno);
      return ModuleRead::ReadFailed;
    }
    extent = moduleExtent(bytes.data(), bytes.size());
  }
  if (!extent.known) return ModuleRead::Ok;  // cut short: parse says where
  // Nothing after a module the player refuses is read: parse says what is wrong with it.
  ModuleDescription layout{};
  std::string refusal;
  if (maxAfter > 0 && parse(bytes.data(), static_cast<size_t>(extent.bytes), layout, refusal)) {
    if (!readUpTo(file, extent.bytes + maxAfter + 1, bytes, ended)) {
      reason = std::strerror(errno);
      return ModuleRead::ReadFailed;
    }
    if (bytes.size() > extent.bytes + maxAfter) return ModuleRead::MoreFollows;
  } else {
    bytes.resize(static_cast<size_t>(extent.bytes));
  }
  return ModuleRead::Ok;
}

}  // namespace

ModuleExtent moduleExtent(const uint8_t* prefix, size_t size) {
  ExtentWalk walk{prefix, size};
  int32_t division = 0, lastTick = 0, count = 0;
  if (!walk.field(division)) return walk.result;
  // A time division that gives ticks of no length (0 among them) is refused at once.
  if (static_cast<uint32_t>(division) * 10000u == 0) return walk.endsAt(walk.at);
  if (!walk.field(lastTick)) return walk.result;
  if (!walk.stream(10, count)) return walk.result;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    for (int kind = 0; kind < kStreamKinds; ++kind) {
      if (!walk.stream(3 + valuePlanes(kind), count)) return walk.result;
      // A channel without notes is just its note count.
      if (kind == kNoteStream && count == 0) break;
    }
  }
  if (!walk.block(kMaxGlobalsSize) || !walk.block(kMaxPatchBankSize)) return walk.result;
  int32_t speechSize = 0;
  if (!walk.field(speechSize)) return walk.result;
  // A speech block of unusable size holds no texts: the module ends with its size field.
  if (speechSize <= 0 || speechSize > kMaxSpeechSize) return walk.endsAt(walk.at);

  // The text count and offsets may run past a block shorter than they are.
  const uint64_t blockStart = walk.at;
  if (!walk.field(count)) return walk.result;
  count = std::clamp(count, 0, kSpeechTableSize);
  const uint64_t offsets = walk.at;
  uint64_t end = std::max(blockStart + static_cast<uint64_t>(speechSize),
                          offsets + 4 * static_cast<uint64_t>(count));
  if (end > size) return {false, end};
  for (int32_t k = 0; k < count; ++k) {
    const int64_t start =
        static_cast<int64_t>(blockStart) + readI32(prefix + offsets + 4 * static_cast<size_t>(k));
    if (start < 0) break;  // parse refuses it
    const uint64_t from = static_cast<uint64_t>(start);
    if (from >= size) return {false, std::max(end, from + 1)};
    const void* zero = std::memchr(prefix + from, 0, size - from);
    if (zero == nullptr) return {false, size + 1};
    end = std::max<uint64_t>(end,
                             static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - prefix) + 1);
  }
  return walk.endsAt(end);
}

ModuleRead readModule(std::FILE* file, std::optional<uint64_t> regularSize, uint64_t maxAfter,
                      std::vector<uint8_t>& bytes, std::string& reason) {
  try {
    return readAll(file, regularSize, maxAfter, bytes, reason);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to read the file";
    return ModuleRead::NoMemory;
  }
}

}  // namespace qlt
