// Turning a Standard MIDI File into a module: the tempo map, notes, programs, pitch bends and
// controllers 1 … 7 at their exact ticks, a sound bank chosen by General MIDI program, and the
// lyrics sung by channel 16.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/midi_file.h"
#include "tools/module_model.h"

namespace qlt::tool {

// A bank to import with: its patches, the patch each of the 128 General MIDI programs plays
// (`bank.programs`, 128 entries) and the patch of MIDI channel 10.
struct ImportBank {
  Bank bank;
  uint32_t percussion = 0;
};

// The General MIDI program whose patch makes channel 16's voice when it sings lyrics: a bright
// sawtooth lead gives the speech synthesizer's formants the most to shape.
inline constexpr int kSingingProgram = 81;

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

struct ImportReport {
  DroppedEvents dropped;
  int64_t notes = 0;  // note-on events with a velocity, in the module
  int channels = 0;   // channels that play notes, channel 16 included
  int patches = 0;    // patches the module holds
  int64_t sungSyllables = 0;
  int melodyChannel = -1;   // the channel (0 … 14) whose notes channel 16 sings, or −1
  int movedChannel16 = -1;  // where MIDI channel 16's own events went, or −1 if not moved
};

// Checks that `bank` maps 128 programs and that every program and the percussion patch name a
// patch it holds.
bool checkImportBank(const ImportBank& bank, std::string& error);

// Reads an import bank from JSON text: a bank as in the module's JSON form, whose "programs"
// has 128 entries, with "percussion", the patch of MIDI channel 10.
bool importBankFromJson(const std::string& text, ImportBank& bank, std::string& error);

// The bank compiled into the program (assets/bank.json). Fails when the build has none.
bool builtInImportBank(ImportBank& bank, std::string& error);

// Makes a module of `file` with `bank`. On failure (a bank that does not fit, a time division
// the module cannot hold, a tick beyond 2147483647) returns false with the reason.
bool importMidi(const MidiFile& file, const ImportBank& bank, ModuleModel& model,
                ImportReport& report, std::string& error);

}  // namespace qlt::tool
