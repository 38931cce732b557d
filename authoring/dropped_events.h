// What an import leaves out of a MIDI file, counted by kind, and its one-line description.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qlt::authoring {

// What the import left out, by kind, with how many of each.
struct DroppedEvents {
  std::map<int, int64_t> controllers;  // by controller number (everything but 1 … 7)
  int64_t keyPressure = 0;
  int64_t channelPressure = 0;
  int64_t systemExclusive = 0;
  std::map<int, int64_t> meta;     // by meta event type, other than those the import reads
  int64_t textEvents = 0;          // text events not read as lyrics
  int64_t unsungLyrics = 0;        // lyrics with no melody to sing them, or no letters
  int64_t lyricsPastText = 0;      // syllables beyond what the speech text can hold
  int64_t invalidMeta = 0;         // tempo or time-signature events with impossible values
  int64_t smpteTempo = 0;          // tempo events of a file that counts time in frames
  int64_t withoutNotes = 0;        // channel events on channels that play no note
  int64_t percussionPrograms = 0;  // program changes on MIDI channel 10
  int64_t speechControllers = 0;   // controllers 4 and 5 of a channel 16 that sings
  bool empty() const;
};

// "312 controller events (64 sustain, 10 pan, …), 2 system-exclusive messages", or "" when
// nothing was dropped.
std::string describe(const DroppedEvents& dropped);

}  // namespace qlt::authoring
