/*
 * Tests the output that turns a callback's float frames into 16-bit stereo in a device's
 * 65536-byte ring buffer. Each pass asks the callback for the stretch between the write position
 * and the play cursor, rounded down to 32 bytes. It converts that stretch at 4 bytes a frame and
 * wraps at the buffer's end. The fixture drives passes by hand through feedPass, while the thread
 * tests let the feeder run on its own and read shared state under the output's lock.
 */
#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace qlt {
namespace {

// A callback that writes (value, −value) into every frame it is asked for and remembers how
// many frames each call asked for.
struct Source {
  // Tests compare the whole list, so both the number of passes and each pass's length are checked.
  std::vector<int32_t> calls;  // frames asked for, per call
  bool writeNothing = false;
  float value = 0.25f;

  // The buffer is interleaved stereo, two floats a frame, so frame i sits at 2i and 2i + 1.
  static void render(void* context, float* buffer, int32_t frames) {
    auto& self = *static_cast<Source*>(context);
    self.calls.push_back(frames);
    if (self.writeNothing) return;
    for (int32_t i = 0; i < frames; ++i) {
      buffer[2 * i] = self.value;
      buffer[2 * i + 1] = -self.value;
    }
  }
};

// Opened with the last argument false, so a pass runs only when a test calls feedPass.
struct ManualOutput : ::testing::Test {
  std::unique_ptr<SoundDevice> device = std::make_unique<SoundDevice>();
  std::unique_ptr<AudioOutput> output = std::make_unique<AudioOutput>();
  Source source;

  void SetUp() override {
    ASSERT_TRUE(open(*output, Source::render, &source, *device, false)) << output->error;
  }
  void TearDown() override { close(*output); }

  // Reads a little-endian 16-bit sample at a byte offset into the device buffer.
  int16_t sampleAt(uint32_t byte) const {
    return static_cast<int16_t>(device->buffer[byte] | device->buffer[byte + 1] << 8);
  }
};

TEST_F(ManualOutput, RefillsExactlyTheStretchPlayedRoundedDownTo32Bytes) {
  setPlayCursor(*device, 3700);  // 3700 rounds down to 3680 bytes = 920 frames
  feedPass(*output);
  ASSERT_EQ(source.calls, std::vector<int32_t>{920});
  EXPECT_EQ(output->writePosition, 3680u);
  // 0.25 × 32768 = 8192, and the right channel is its negative.
  EXPECT_EQ(sampleAt(0), 8192);
  EXPECT_EQ(sampleAt(2), -8192);
  EXPECT_EQ(sampleAt(3678), -8192);
  EXPECT_EQ(sampleAt(3680), 0);  // not yet played, not yet written
}

TEST_F(ManualOutput, ACursorThatHasNotMovedGivesNoCallback) {
  setPlayCursor(*device, 640);
  feedPass(*output);
  setPlayCursor(*device, 660);  // still 640 after rounding
  feedPass(*output);
  EXPECT_EQ(source.calls, std::vector<int32_t>{160});
}

TEST_F(ManualOutput, ACursorBehindTheWritePositionHasWrapped) {
  setPlayCursor(*device, 60000);
  feedPass(*output);
  // 4000 + 65536 − 60000 = 9536 bytes, which is 2384 frames.
  setPlayCursor(*device, 4010);  // 4000 after rounding: 4000 + 65536 − 60000 bytes
  feedPass(*output);
  ASSERT_EQ(source.calls.size(), 2u);
  EXPECT_EQ(source.calls[1], (4000 + 65536 - 60000) / 4);
  // The stretch wrote the end of the buffer, then its start.
  source.value = 0.5f;
  // 64 + 65536 − 4000 = 61600 bytes: bytes 4000 … 65535, then 0 … 63, so the sample at byte 62 is
  // the last one written.
  setPlayCursor(*device, 64);
  feedPass(*output);  // 64 + 65536 − 4000 bytes, wrapping
  EXPECT_EQ(sampleAt(65534), -16384);
  EXPECT_EQ(sampleAt(0), 16384);
  EXPECT_EQ(sampleAt(62), -16384);
}

TEST_F(ManualOutput, ACallbackThatWritesNothingRepeatsThePreviousPass) {
  setPlayCursor(*device, 64);
  feedPass(*output);
  // This pass's callback leaves the buffer as the first pass filled it, so bytes 64 … 127 receive
  // the first pass's 8192 again.
  source.writeNothing = true;
  setPlayCursor(*device, 128);
  feedPass(*output);
  EXPECT_EQ(sampleAt(64), 8192);
  EXPECT_EQ(sampleAt(66), -8192);
}

TEST_F(ManualOutput, ALostBufferIsRestoredAndReadAgain) {
  setPlayCursor(*device, 320);
  // The pass clears the lost flag and still asks for 320 ÷ 4 = 80 frames.
  loseBuffer(*device);
  feedPass(*output);
  EXPECT_EQ(source.calls, std::vector<int32_t>{80});
  EXPECT_FALSE(device->lost.load());
}

TEST_F(ManualOutput, VolumeScalesTheConversion) {
  source.value = 1.0f;
  // 1.0 × 0.5 × 32768 = 16384.
  setVolume(*output, 0.5f);
  setPlayCursor(*device, 32);
  feedPass(*output);
  EXPECT_EQ(sampleAt(0), 16384);
  EXPECT_EQ(sampleAt(2), -16384);
}

TEST(ConvertSample, RoundsAndHoldsWithin32600) {
  struct Case {
    float sample, scale;
    int16_t expected;
  };
  // Halves round to even (1.5 → 2, 2.5 → 2, −2.5 → −2, 0.5 → 0). 0.995 × 32768 ≈ 32604 is held at
  // 32600. ±1e6, NaN and infinity all give −32600.
  const Case cases[] = {
      {1.0f, 32768.0f, 32600},       {0.995f, 32768.0f, 32600},    {0.99f, 32768.0f, 32440},
      {-1.0f, 32768.0f, -32600},     {0.5f, 32768.0f, 16384},      {1.0f, 16384.0f, 16384},
      {0.5f / 32768, 32768.0f, 0},   {1.5f / 32768, 32768.0f, 2},  {2.5f / 32768, 32768.0f, 2},
      {-2.5f / 32768, 32768.0f, -2}, {1.0e6f, 32768.0f, -32600},   {-1.0e6f, 32768.0f, -32600},
      {NAN, 32768.0f, -32600},       {INFINITY, 32768.0f, -32600}, {0.0f, 32768.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(convertSample(c.sample, c.scale), c.expected) << c.sample;
}

TEST(AudioOutputThread, FeedsTheBufferAsTheCursorMoves) {
  auto device = std::make_unique<SoundDevice>();
  auto output = std::make_unique<AudioOutput>();
  Source source;
  ASSERT_TRUE(open(*output, Source::render, &source, *device));
  setPlayCursor(*device, 8192);
  // The feeder wakes every 21 ms; wait until it has refilled what was played.
  for (int i = 0; i < 200; ++i) {
    {
      // writePosition is shared with the feeder thread, so it is read only while the output's lock
      // is held.
      std::lock_guard<std::recursive_mutex> held(output->lock);
      if (output->writePosition == 8192) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  lock(*output);
  EXPECT_EQ(output->writePosition, 8192u);
  unlock(*output);
  close(*output);
  EXPECT_FALSE(output->thread.joinable());
}

// A feeder stuck in its callback past close's one-second wait keeps the device, and the output
// does not open again until that thread has ended.
TEST(AudioOutputThread, AFeederThatOutlivesCloseBlocksTheNextOpenUntilItEnds) {
  struct Stuck {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    static void render(void* context, float*, int32_t) {
      auto& self = *static_cast<Stuck*>(context);
      self.entered = true;
      while (!self.release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto device = std::make_unique<SoundDevice>();
  auto output = std::make_unique<AudioOutput>();
  Stuck stuck;
  ASSERT_TRUE(open(*output, Stuck::render, &stuck, *device));
  setPlayCursor(*device, 4096);
  while (!stuck.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  close(*output);  // gives up on the thread after its wait
  EXPECT_TRUE(output->threadLeft);
  EXPECT_TRUE(output->deviceOpen);
  // The device is still held by the old thread, so the open is refused.
  EXPECT_FALSE(open(*output, Stuck::render, &stuck, *device));
  EXPECT_EQ(output->error, "the previous feeder thread has not ended");
  stuck.release = true;
  while (!output->threadDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Source source;
  ASSERT_TRUE(open(*output, Source::render, &source, *device, false)) << output->error;
  EXPECT_FALSE(output->threadLeft);
  close(*output);
}

}  // namespace
}  // namespace qlt
