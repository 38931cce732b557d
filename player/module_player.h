// The module player: owns the loaded file, the sequencer and the synthesizer instance.
#pragma once

#include <cstdint>
#include <vector>

#include "player/module_format.h"
#include "player/sequencer.h"
#include "synth/synth.h"

namespace qlt {

enum class PlayState : int32_t {
  Stopped = 0,
  Ended = 1,  // the song is over; the synthesizer's tail still renders
  Playing = 2,
};

struct ModulePlayer {
  static constexpr int32_t kSampleRate = 44100;

  bool opened;
  ModuleDescription module;
  Sequencer sequencer;
  PlayState playState;
  int32_t playedSamples;       // frames rendered since the position origin set by play
  int32_t samplesToNextEvent;  // frames before the next sequencer step; −1: none due
  int32_t sampleRate;
  int32_t msPerSecond;
  float fadeGain;
  float fadeStep;
  int32_t lengthMs;
  Synth synth;
  std::vector<uint8_t> image;  // the loaded file; the description and the synth point into it
};

// Called after each sequencer step of a walk through the song, with the step's tick and the
// frame at which it takes effect when the song plays from its start.
struct StepObserver {
  void (*step)(void* context, int32_t tick, uint64_t frame) = nullptr;
  void* context = nullptr;
};

// One sequencer step, performed only while the player is Playing; the song's last step sets
// Ended.
void advance(ModulePlayer& player);

// Frames from the current step to the next one, by the module's tempo and time division.
int32_t samplesToNextStep(ModulePlayer& player);

// Takes ownership of `image`, parses it, rewinds and measures the song's length. On failure
// returns false with the reason and leaves the player closed.
bool open(ModulePlayer& player, std::vector<uint8_t> image, std::string& reason);

// Runs the sequencer through the whole song from a rewind, without rendering: every step's
// messages reach the synthesizer. Returns the song's length in frames, counted from the first
// step to the last.
double walkSong(ModulePlayer& player, StepObserver observer = {});

}  // namespace qlt
