// Runs a module's song through the sequencer and records every step as the synthesizer
// receives it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/module_player.h"

namespace qlt::test {

// The frame (the player's playedSamples) at which each part of a step's messages reaches the
// synthesizer while the player renders; in place once `player->sequencer.tap` = tap().
struct StepFrameRecorder {
  ModulePlayer* player;
  std::vector<int32_t> frames;
  MessageTap tap() { return MessageTap{&deliver, this}; }
  static void deliver(void* context, const uint8_t* bytes, uint32_t length);
};

struct RecordedStep {
  int32_t tick;
  uint64_t frame;                           // where the step takes effect, playing from the start
  std::vector<std::vector<uint8_t>> parts;  // the blocks handed over, each ending with 0xFD

  // The step's messages as one block: the parts joined, one closing 0xFD.
  std::vector<uint8_t> bytes() const;
};

struct RecordedSong {
  std::unique_ptr<ModulePlayer> player;
  std::vector<RecordedStep> steps;
  double totalFrames;
};

// Opens `image` in a new player (failing the test if it is rejected) and walks its song.
RecordedSong recordSong(const std::vector<uint8_t>& image);

}  // namespace qlt::test
