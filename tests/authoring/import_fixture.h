// What the MIDI import's tests share: a bank whose patches a test can tell apart, importing
// bytes into a model, the model's streams as plain lists, and a small song with lyrics.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/import_bank.h"
#include "authoring/midi_import.h"
#include "authoring/module_model.h"
#include "player/module_player.h"
#include "tests/support/midi_writer.h"

namespace qlt::authoring {

// The number of the patch parameter called `name`.
int parameter(std::string_view name);

// The test bank: nine patches that sound (a sawtooth through an open filter), patch n marked
// by the value n in lfo2Phase so a test can tell which one a channel plays. General MIDI
// program p plays patch p / 16 (0 … 7); MIDI channel 10 plays patch 8.
ImportBank testBank();

struct Imported {
  ModuleModel model;
  ImportReport report;
};

// Reads and imports `bytes` with the test bank, expecting both to succeed and the module to
// encode.
Imported importBytes(const test::Bytes& bytes);

// The reason the import of `bytes` fails.
std::string importError(const test::Bytes& bytes);

using Note = std::array<int64_t, 3>;    // tick, key, velocity
using Change = std::array<int64_t, 2>;  // tick, value

std::vector<Note> notes(const ModuleModel& m, int channel);

// A channel's program changes as the test bank's patch numbers they play.
std::vector<Change> patches(const ModuleModel& m, int channel);

std::vector<Change> controller(const ModuleModel& m, int channel, int number);

// Renders a whole module; returns the largest sample magnitude (−1 if any is not finite).
float renderAll(ModulePlayer& player, int64_t frames);

// A melody on MIDI channel 4 with its lyrics in the same track, and an accompaniment on
// channel 2 in another track.
std::vector<test::Track> helloWorldTracks();
test::Bytes helloWorld();

}  // namespace qlt::authoring
