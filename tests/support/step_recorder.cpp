/*
 * Records a song's steps through two callbacks: deliver collects each message block, and step
 * closes the collected blocks into a RecordedStep with its tick and frame. recordSong sets the tap
 * only while walkSong runs.
 */
#include "tests/support/step_recorder.h"

#include <gtest/gtest.h>

namespace qlt::test {

std::vector<uint8_t> RecordedStep::bytes() const {
  std::vector<uint8_t> out;
  // Each part drops its own closing byte, so the joined block carries just one.
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end() - 1);
  out.push_back(0xFD);
  return out;
}

namespace {

struct Recorder {
  std::vector<RecordedStep> steps;
  std::vector<std::vector<uint8_t>> parts;

  static void deliver(void* context, const uint8_t* bytes, uint32_t length) {
    static_cast<Recorder*>(context)->parts.emplace_back(bytes, bytes + length);
  }
  static void step(void* context, int32_t tick, uint64_t frame) {
    auto& self = *static_cast<Recorder*>(context);
    self.steps.push_back({tick, frame, std::move(self.parts)});
    // A moved-from vector is valid but unspecified, so it is cleared before the next step's parts
    // arrive.
    self.parts.clear();
  }
};

}  // namespace

RecordedSong recordSong(const std::vector<uint8_t>& image) {
  RecordedSong song;
  song.player = std::make_unique<ModulePlayer>();
  const bool opened = open(*song.player, image);
  EXPECT_TRUE(opened) << song.player->lastError;
  if (!opened) return song;
  Recorder recorder;
  song.player->sequencer.tap = MessageTap{&Recorder::deliver, &recorder};
  song.totalFrames = walkSong(*song.player, StepObserver{&Recorder::step, &recorder});
  // Clears the tap before the local recorder goes out of scope.
  song.player->sequencer.tap = MessageTap{};
  song.steps = std::move(recorder.steps);
  return song;
}

void StepFrameRecorder::deliver(void* context, const uint8_t*, uint32_t) {
  auto& self = *static_cast<StepFrameRecorder*>(context);
  self.frames.push_back(self.player->playedSamples.load());
}

}  // namespace qlt::test
