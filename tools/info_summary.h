// What `qlt info` tells about a module beyond its layout: the tempo and the time signature as
// the song plays them, the programs each channel plays and what their patches sound with, the
// note count and the speech texts. Everything is read from the parsed image without copying its
// events, so a module of millions of events costs no more than the module itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/module_format.h"
#include "synth/constants.h"

namespace qlt::tool {

// A time signature as the tempo track stores it: beats to the bar and the beat's note value
// (4: a quarter note).
struct TimeSignature {
  int numerator = 4;
  int denominator = 4;
  bool operator==(const TimeSignature&) const = default;
};

// What a patch sounds with, in the synthesizer's own modes.
struct PatchSummary {
  int polyphony = 0;             // the most voices the channel holds with it
  std::vector<int> oscillators;  // the wave (OscMode) of each oscillator that is not off
  std::vector<int> filters;      // the mode (FilterMode) of each filter that is not bypassed
};

// A program a channel plays, and its patch; none when the bank does not hold the whole patch
// for it, and the channel plays as with an empty patch (every parameter 0).
struct ProgramUse {
  int program = 0;  // 0 … 127
  std::optional<PatchSummary> patch;
};

struct ChannelSummary {
  int64_t noteOns = 0;               // note events with a velocity above 0 that the song plays
  std::vector<ProgramUse> programs;  // in the order the channel first plays them
};

struct ModuleSummary {
  // The tempo in beats per minute in force at tick 0, and the slowest and fastest of those the
  // song plays (a tempo event after the last tick never takes effect). A tempo that is not
  // positive has no beats per minute and is left out.
  std::optional<double> startBpm;
  std::optional<double> minBpm;
  std::optional<double> maxBpm;
  // The time signature at tick 0, then each other one the song reaches, in order of first use.
  std::vector<TimeSignature> timeSignatures;
  int channelsUsed = 0;  // channels with notes: only they play anything
  int64_t noteOns = 0;
  ChannelSummary channels[kChannelCount];
  std::vector<std::string> texts;  // the speech texts, as their bytes stand
};

// Summarises a module that parse accepted. Events beyond the module's last tick are left out,
// as the player never reaches them.
ModuleSummary summarize(const ModuleDescription& module);

// Beats per minute of a tempo in microseconds per quarter note; none for a tempo that is not
// positive, which no tempo means.
std::optional<double> beatsPerMinute(int32_t tempo);

// "120", "133.33": at most two decimals, no trailing zeros.
std::string formatBpm(double bpm);

// "4/4".
std::string formatSignature(const TimeSignature& signature);

// The names of an oscillator wave and a filter mode ("tri-saw", "low-pass").
const char* oscillatorName(int wave);
const char* filterName(int mode);

// "tri-saw + pulse, low-pass, 8 voices"; without a patch, says the bank holds none.
std::string describePatch(const std::optional<PatchSummary>& patch);

}  // namespace qlt::tool
