// Turning a Standard MIDI File into a module: the tempo map, notes, programs, pitch bends and
// controllers 1 … 7 at their exact ticks, a sound bank chosen by General MIDI program, and the
// lyrics sung by channel 16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/dropped_events.h"
#include "authoring/import_bank.h"
#include "authoring/midi_file.h"
#include "authoring/module_model.h"

namespace qlt::authoring {

// The General MIDI program whose patch makes channel 16's voice when it sings lyrics: a bright
// sawtooth lead gives the speech synthesizer's formants the most to shape.
inline constexpr int kSingingProgram = 81;

struct ImportReport {
  DroppedEvents dropped;
  int64_t notes = 0;  // note-on events with a velocity, in the module
  int channels = 0;   // channels that play notes, channel 16 included
  int patches = 0;    // patches the module holds
  int64_t sungSyllables = 0;
  int melodyChannel = -1;   // the channel (0 … 14) whose notes channel 16 sings, or −1
  int movedChannel16 = -1;  // where MIDI channel 16's own events went, or −1 if not moved
};

// Makes a module of `file` with `bank`. On failure (a bank that does not fit, a time division
// the module cannot hold, a tick beyond 2147483647, more tracks than a header counts) returns
// false with the reason.
bool importMidi(const MidiFile& file, const ImportBank& bank, ModuleModel& model,
                ImportReport& report, std::string& error);

}  // namespace qlt::authoring
