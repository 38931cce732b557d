/*
 * Reads a Standard MIDI File held in memory into a MidiFile. readMidiFile checks the 14-byte
 * header, then walks the chunks in order, giving each MTrk chunk's byte range to a TrackReader and
 * stepping over chunks of any other type. TrackReader turns delta times into absolute ticks,
 * follows running status, and stores each event with its status, data bytes and offset; meta
 * events also keep their data bytes. Every failure writes a one-line message into the caller's
 * error string, naming the track and byte where it lies, and returns false.
 */
#include "authoring/midi_file.h"

#include <cstdio>
#include <utility>

namespace qlt::authoring {

namespace {

std::string hexByte(uint8_t b) {
  // "0x%02X" of one byte is four characters and the terminator, well within the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// Most significant byte first, so the bytes 00 00 01 E0 give 480; `bytes` is at most 4, the width
// of the result.
uint32_t readBigEndian(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Reads one track chunk's events from bytes [begin, end) of the file.
class TrackReader {
 public:
  TrackReader(const uint8_t* bytes, size_t begin, size_t end, int number, std::string& error)
      : bytes_(bytes), pos_(begin), end_(end), number_(number), error_(error) {}

  bool read(MidiTrack& track) {
    int64_t tick = 0;
    // Zero means no status byte seen yet; a real status byte always has bit 7 set.
    uint8_t running = 0;
    while (pos_ < end_) {
      const size_t eventStart = pos_;
      uint32_t delta = 0;
      if (!quantity(delta, "the delta time")) return false;
      tick += delta;
      // After the delta time at least one byte of the event itself must follow.
      if (pos_ >= end_) return fail(" ends inside an event" + at(eventStart));

      MidiEvent event;
      event.tick = tick;
      // The offset of the status byte, or of the first data byte when running status applies.
      event.offset = pos_;
      const uint8_t first = bytes_[pos_];
      uint8_t status = first;
      if (first & 0x80) {
        ++pos_;
      } else if (running == 0) {
        return fail(": data byte " + hexByte(first) + at(event.offset) +
                    " has no status byte before it");
      } else {
        status = running;  // running status: the data bytes follow directly
      }
      event.status = status;

      // Only channel messages update the running status; system-exclusive and meta events leave it
      // as it was.
      if (status < 0xF0) {
        running = status;
        const int kind = status >> 4;
        // Program change and channel pressure carry one data byte; the other channel messages
        // carry two.
        const int count = kind == 0xC || kind == 0xD ? 1 : 2;
        const std::string what = std::string("a ") + channelMessageName(status) + " message";
        // pos_ never passes end_, so this subtraction cannot wrap.
        if (end_ - pos_ < static_cast<size_t>(count)) {
          return fail(" ends inside " + what + at(event.offset));
        }
        for (int i = 0; i < count; ++i) {
          const uint8_t b = bytes_[pos_ + i];
          if (b & 0x80) {
            return fail(": byte " + hexByte(b) + at(pos_ + i) + " inside " + what +
                        " is not a data byte");
          }
        }
        event.data1 = bytes_[pos_];
        event.data2 = count == 2 ? bytes_[pos_ + 1] : 0;
        pos_ += count;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (!quantity(length, "the length of a system-exclusive message")) return false;
        // The system-exclusive data is stepped over, and the event is still stored, without its
        // data.
        if (!skip(length, "the system-exclusive message", event.offset)) return false;
      } else if (status == 0xFF) {
        if (pos_ >= end_) return fail(" ends inside a meta event" + at(event.offset));
        event.data1 = bytes_[pos_++];
        uint32_t length = 0;
        if (!quantity(length, "the length of a meta event")) return false;
        const size_t dataStart = pos_;
        if (!skip(length, "the meta event", event.offset)) return false;
        event.payload.assign(reinterpret_cast<const char*>(bytes_ + dataStart), length);
        // Returning here makes the end-of-track tick the track's end, even if later events exist
        // in the chunk.
        if (event.data1 == 0x2F) {  // end of track: whatever follows in the chunk is ignored
          track.endTick = tick;
          return true;
        }
      } else {
        return fail(": status byte " + hexByte(status) + at(event.offset) +
                    " is not allowed in a MIDI file");
      }
      track.events.push_back(std::move(event));
    }
    // A chunk without an end-of-track event ends at its last event's tick.
    track.endTick = tick;
    return true;
  }

 private:
  // A variable-length quantity: seven bits per byte, most significant first, bit 7 set on
  // every byte but the last; at most four bytes.
  bool quantity(uint32_t& value, const char* what) {
    const size_t start = pos_;
    value = 0;
    // Four bytes of seven bits each give at most 28 bits, so `value` cannot overflow.
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= end_) return fail(std::string(" ends inside ") + what + at(start));
      const uint8_t b = bytes_[pos_++];
      value = value << 7 | (b & 0x7Fu);
      if (!(b & 0x80)) return true;
    }
    return fail(std::string(": ") + what + at(start) + " is longer than four bytes");
  }

  bool skip(uint32_t length, const char* what, size_t start) {
    // Comparing the bytes left with `length`, rather than adding `length` to pos_, keeps a huge
    // length from wrapping around.
    if (end_ - pos_ < length) {
      return fail(": " + std::string(what) + at(start) + " needs " + std::to_string(length) +
                  " bytes of data but the track has " + std::to_string(end_ - pos_) + " left");
    }
    pos_ += length;
    return true;
  }

  static std::string at(size_t offset) { return " at byte " + std::to_string(offset); }

  // "track N" followed by `what`.
  bool fail(const std::string& what) {
    error_ = "track " + std::to_string(number_) + what;
    return false;
  }

  const uint8_t* bytes_;
  size_t pos_;
  size_t end_;
  int number_;
  std::string& error_;
};

}  // namespace

const char* channelMessageName(uint8_t status) {
  switch (status >> 4) {
    case 0x8:
      return "note-off";
    case 0x9:
      return "note-on";
    case 0xA:
      return "key pressure";
    case 0xB:
      return "controller";
    case 0xC:
      return "program change";
    case 0xD:
      return "channel pressure";
    default:
      return "pitch bend";
  }
}

bool readMidiFile(const uint8_t* bytes, size_t size, MidiFile& file, std::string& error) {
  // The file is cleared first, so after a failure it holds only the tracks read before the fault.
  file = MidiFile{};
  if (size < 4 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' || bytes[3] != 'd') {
    error = "not a Standard MIDI File (it does not begin with an MThd chunk)";
    return false;
  }
  if (size < 14) {
    error =
        "the file ends inside its header (" + std::to_string(size) + " bytes, a header takes 14)";
    return false;
  }
  const uint32_t headerLength = readBigEndian(bytes + 4, 4);
  if (headerLength < 6) {
    error = "the header chunk is " + std::to_string(headerLength) + " bytes long (at least 6)";
    return false;
  }
  // size is at least 14 here, so size - 8 cannot wrap.
  if (headerLength > size - 8) {
    error = "the header chunk claims " + std::to_string(headerLength) + " bytes but only " +
            std::to_string(size - 8) + " follow";
    return false;
  }
  const uint32_t format = readBigEndian(bytes + 8, 2);
  const uint32_t trackCount = readBigEndian(bytes + 10, 2);
  file.division = static_cast<uint16_t>(readBigEndian(bytes + 12, 2));
  if (format == 2) {
    error = "format 2 (independent sequences) is not supported, only formats 0 and 1";
    return false;
  }
  if (format > 2) {
    error = "unknown format " + std::to_string(format) + " (only formats 0 and 1 are read)";
    return false;
  }
  file.format = static_cast<int>(format);

  // Header bytes beyond the six read above are skipped.
  size_t pos = 8 + headerLength;
  // Chunks of unknown type do not count toward trackCount, so a file announcing 2 tracks with one
  // unknown chunk between them has three chunks visited.
  while (file.tracks.size() < trackCount) {
    const int number = static_cast<int>(file.tracks.size()) + 1;
    // pos never exceeds size, because each chunk's length was checked against the bytes that
    // follow it.
    if (size - pos < 8) {
      error = "the file ends after " + std::to_string(file.tracks.size()) + " of " +
              std::to_string(trackCount) + " tracks, at byte " + std::to_string(size);
      return false;
    }
    const uint32_t length = readBigEndian(bytes + pos + 4, 4);
    const bool isTrack = bytes[pos] == 'M' && bytes[pos + 1] == 'T' && bytes[pos + 2] == 'r' &&
                         bytes[pos + 3] == 'k';
    const size_t body = pos + 8;
    // The length is checked against the bytes left after the 8-byte chunk header before the body
    // is read.
    if (length > size - body) {
      error = (isTrack ? "track " + std::to_string(number) + "'s chunk"
                       : std::string("a chunk of unknown type"));
      error += " at byte " + std::to_string(pos) + " claims " + std::to_string(length) +
               " bytes but only " + std::to_string(size - body) + " follow";
      return false;
    }
    if (isTrack) {
      MidiTrack track;
      TrackReader reader(bytes, body, body + length, number, error);
      if (!reader.read(track)) return false;
      file.tracks.push_back(std::move(track));
    }
    pos = body + length;
  }
  return true;
}

}  // namespace qlt::authoring
