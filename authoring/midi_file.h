// Reading a Standard MIDI File (format 0 or 1) from bytes into tracks of timed events. Every
// check of the file's structure happens here: the reader reads only inside the given bytes and
// reports the first fault it meets with its track and byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qlt::authoring {

// One event of a track, at its absolute tick (the running sum of the track's delta times).
struct MidiEvent {
  int64_t tick = 0;
  // 0x80 … 0xEF: a channel message (kind in the high nibble, channel 0 … 15 in the low one);
  // 0xF0 or 0xF7: a system-exclusive message; 0xFF: a meta event.
  uint8_t status = 0;
  // A channel message's data bytes (data2 is 0 for the one-byte kinds); for a meta event,
  // data1 is its type.
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  std::string payload;  // a meta event's data bytes
  size_t offset = 0;    // where the event starts in the file, for messages
};

struct MidiTrack {
  std::vector<MidiEvent> events;  // in file order, so in tick order
  // The tick of the end-of-track event, or of the last event when the chunk ends without one.
  int64_t endTick = 0;
};

struct MidiFile {
  int format = 0;  // 0 or 1
  // The header's time division as it stands: ticks per quarter note when bit 15 is clear;
  // otherwise the negative frame rate in the high byte and ticks per frame in the low byte.
  uint16_t division = 0;
  std::vector<MidiTrack> tracks;  // the track chunks in file order
};

// Reads a Standard MIDI File. Chunks of unknown types are skipped; bytes after the last track
// the header announces are ignored. Running status carries across meta and system-exclusive
// events. A track chunk that ends between two events without an end-of-track event is
// accepted. On a malformed file returns false with a one-line reason such as
// "track 2 ends inside a note-on message at byte 1234" (tracks counted from 1, bytes from 0).
bool readMidiFile(const uint8_t* bytes, size_t size, MidiFile& file, std::string& error);

// "note-off", "note-on", "key pressure", "controller", "program change", "channel pressure" or
// "pitch bend", from a channel status byte.
const char* channelMessageName(uint8_t status);

}  // namespace qlt::authoring
