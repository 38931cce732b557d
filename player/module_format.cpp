/*
 * Checks a module image's layout and records where each part lies, walking it front to back with a
 * bounds-checked Reader. parse reads the time division, last tick and tempo track, then each
 * channel's streams, then the globals and patch bank sizes, then the speech block. Every step
 * stops at its first failure, and the message comes back through the reason string that the Reader
 * and the helpers share. The speech texts are checked by a second Reader over the same image,
 * after the whole block has been reserved.
 */
#include "player/module_format.h"

#include <cstring>

#include "synth/little_endian.h"

namespace qlt {

namespace {

std::string channelName(int channel) { return "channel " + std::to_string(channel + 1); }

// Walks the image front to back. Every read is checked against the end of the image first;
// the first failure is kept as the reason.
class Reader {
 public:
  Reader(size_t size, std::string& reason) : size_(size), reason_(reason) {}

  size_t offset() const { return offset_; }

  // Reserves `bytes` bytes at the current offset for `what`, or fails.
  bool take(int64_t bytes, const std::string& what) {
    // The comparison is done in 64 bits, so a large planes × count product such as 10 × 2147483647
    // cannot wrap. offset_ never passes size_, so the subtraction cannot underflow. The callers
    // pass only non-negative sizes.
    if (bytes > static_cast<int64_t>(size_ - offset_)) {
      reason_ = what + " runs past the end of the file (needs " + std::to_string(bytes) +
                " bytes at offset " + std::to_string(offset_) + ", the file has " +
                std::to_string(size_) + ")";
      return false;
    }
    offset_ += static_cast<size_t>(bytes);
    return true;
  }

  bool readInt(const uint8_t* image, const std::string& what, int32_t& value) {
    const size_t at = offset_;
    if (!take(4, what)) return false;
    value = readI32(image + at);
    return true;
  }

  // Reads an event count and reserves its stream of `planes` planes.
  bool readStream(const uint8_t* image, int planes, const std::string& countName,
                  const std::string& streamName, StreamInfo& info) {
    const size_t at = offset_;
    if (!readInt(image, countName, info.count)) return false;
    if (info.count < 0) {
      reason_ = countName + " is negative (" + std::to_string(info.count) + " at offset " +
                std::to_string(at) + ")";
      return false;
    }
    // The start is taken before the reservation, so it points at plane 0. It fits in 32 bits
    // because parse refuses images larger than UINT32_MAX.
    info.start = static_cast<uint32_t>(offset_);
    return take(int64_t{planes} * info.count, streamName);
  }

 private:
  size_t size_;
  size_t offset_ = 0;
  std::string& reason_;
};

// Indexed by StreamKind and used only in messages.
const char* const kStreamNames[kStreamKinds] = {
    "note",         "program",      "pitch-bend",   "controller 1", "controller 2",
    "controller 3", "controller 4", "controller 5", "controller 6", "controller 7"};

bool readBlockSize(Reader& reader, const uint8_t* image, const char* what, int32_t limit,
                   int32_t& size, uint32_t& start, std::string& reason) {
  const size_t at = reader.offset();
  if (!reader.readInt(image, std::string(what) + " size", size)) return false;
  if (size < 0 || size > limit) {
    reason = std::string(what) + " size " + std::to_string(size) + " at offset " +
             std::to_string(at) + " is out of range (0 to " + std::to_string(limit) + ")";
    return false;
  }
  start = static_cast<uint32_t>(reader.offset());
  return reader.take(size, what);
}

bool readSpeech(Reader& reader, const uint8_t* image, size_t size, ModuleDescription& module,
                std::string& reason) {
  if (!reader.readInt(image, "speech size", module.speechSize)) return false;
  // A speech block of unusable size is no error: the module plays without texts.
  if (module.speechSize <= 0 || module.speechSize > kMaxSpeechSize) return true;
  const size_t blockStart = reader.offset();
  if (!reader.take(module.speechSize, "speech block")) return false;

  Reader texts(size, reason);
  // This starts the second reader at the block. It cannot fail, because blockStart already lies
  // inside the image. Its later reads are checked against the end of the file, not the end of the
  // block.
  texts.take(static_cast<int64_t>(blockStart), "");
  int32_t count = 0;
  if (!texts.readInt(image, "speech text count", count)) return false;
  if (count < 0) count = 0;
  // A stored count of 1000 is cut to 256, and a negative count reads no texts.
  if (count > kSpeechTableSize) count = kSpeechTableSize;  // the table has 256 places
  const size_t offsetsAt = texts.offset();
  if (!texts.take(int64_t{4} * count, "speech text offsets")) return false;

  for (int k = 0; k < count; ++k) {
    const int32_t offset = readI32(image + offsetsAt + 4 * k);
    // Offsets count from the start of the block and may be negative. For example, a block at 500
    // with offset −20 gives a text at 480.
    const int64_t start = static_cast<int64_t>(blockStart) + offset;
    const std::string name = "speech text " + std::to_string(k);
    if (start < 0 || start >= static_cast<int64_t>(size)) {
      reason = name + " starts outside the file (offset " + std::to_string(offset) +
               " from the speech block at " + std::to_string(blockStart) + ", the file has " +
               std::to_string(size) + " bytes)";
      return false;
    }
    const uint8_t* text = image + start;
    // Searching the rest of the file for a zero guarantees that each recorded text ends inside the
    // image.
    if (std::memchr(text, 0, size - static_cast<size_t>(start)) == nullptr) {
      reason = name + " runs past the end of the file (no terminating zero after offset " +
               std::to_string(start) + ")";
      return false;
    }
    module.speechTexts[k] = text;
  }
  module.textCount = count;
  return true;
}

}  // namespace

bool parse(const uint8_t* image, size_t size, ModuleDescription& module, std::string& reason) {
  // Resetting first means a failed parse leaves zero counts and null text pointers rather than
  // values from an earlier image.
  module = ModuleDescription{};
  module.image = image;
  module.imageSize = size;
  reason.clear();
  if (size == 0) {
    reason = "the file is empty";
    return false;
  }
  // Offsets are kept as 32-bit values; no valid module comes near that size.
  if (size > UINT32_MAX) {
    reason = "the file is too large (" + std::to_string(size) + " bytes)";
    return false;
  }

  Reader reader(size, reason);
  if (!reader.readInt(image, "time division", module.timeDivision)) return false;
  // The sequencer turns ticks into samples by dividing by timeDivision × 10000 in 32 bits:
  // that divisor must not be 0.
  if (module.timeDivision == 0) {
    reason = "time division is 0";
    return false;
  }
  // The product wraps to 0 in 32 bits for multiples of 2^28. For example, 268435456 × 10000 = 625
  // × 2^32.
  if (static_cast<uint32_t>(module.timeDivision) * 10000u == 0) {
    reason = "time division " + std::to_string(module.timeDivision) + " gives ticks of no length";
    return false;
  }
  if (!reader.readInt(image, "last tick", module.lastTick)) return false;
  // Ten planes: three delta planes, four bytes of tempo and three signature bytes.
  if (!reader.readStream(image, 10, "tempo event count", "tempo track", module.tempo)) {
    return false;
  }

  for (int ch = 0; ch < kChannelCount; ++ch) {
    ChannelInfo& channel = module.channels[ch];
    const std::string suffix = " of " + channelName(ch);
    for (int kind = 0; kind < kStreamKinds; ++kind) {
      StreamInfo& stream = channel.streams[kind];
      const std::string name = kStreamNames[kind];
      // That is 5 planes for notes and pitch bend, and 4 for program and each controller.
      if (!reader.readStream(image, 3 + valuePlanes(kind), name + " count" + suffix,
                             name + " stream" + suffix, stream)) {
        return false;
      }
      // A channel without notes is just its note count: no further counts or streams follow.
      if (kind == kNoteStream && stream.count == 0) break;
    }
  }

  if (!readBlockSize(reader, image, "globals", kMaxGlobalsSize, module.globalsSize,
                     module.globalsStart, reason)) {
    return false;
  }
  if (!readBlockSize(reader, image, "patch bank", kMaxPatchBankSize, module.patchBankSize,
                     module.patchBankStart, reason)) {
    return false;
  }
  return readSpeech(reader, image, size, module, reason);
}

}  // namespace qlt
