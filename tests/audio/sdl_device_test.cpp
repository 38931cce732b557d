// The real sound-device path end to end, through SDL's disk driver, which writes exactly the
// bytes its callback pulls to a file, at the pace of a real sound card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_output.h"

namespace qlt {
namespace {

// Frame n is ((n mod 30000) + 1) ÷ 32768 on the left and its negative on the right: every
// 16-bit sample that reaches the card tells which frame it came from.
size_t fileSize(const char* path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return file ? static_cast<size_t>(file.tellg()) : 0;
}

struct Ramp {
  int64_t next = 0;
  static void render(void* context, float* buffer, int32_t frames) {
    auto& self = *static_cast<Ramp*>(context);
    for (int32_t i = 0; i < frames; ++i, ++self.next) {
      const float v = static_cast<float>(self.next % 30000 + 1) / 32768.0f;
      buffer[2 * i] = v;
      buffer[2 * i + 1] = -v;
    }
  }
};

TEST(SdlDevice, WhatReachesTheCardIsWhatTheOutputConverted) {
  char path[] = "/tmp/qlt-disk-audio-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);

  auto device = std::make_unique<SoundDevice>();
  auto output = std::make_unique<AudioOutput>();
  Ramp ramp;
  ASSERT_TRUE(open(*output, Ramp::render, &ramp, *device)) << output->error;
  // Enough for the buffer's first round of zeros and half a second of the ramp; the card runs
  // at about real time, so this takes about a second (the deadline only guards a stuck run).
  constexpr size_t kWanted = 4 * (16384 + 2 * 16384 + 22050);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fileSize(path) < kWanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(*output);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  std::remove(path);
  ASSERT_GE(bytes.size(), kWanted) << "the card played too little";
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  // First zeros: the whole buffer as open left it (one buffer length), after any silence the
  // driver wrote before playback began. Then the ramp from its first frame, without a gap.
  size_t start = 0;
  while (start < samples.size() && samples[start] == 0) ++start;
  ASSERT_GE(start, 2u * 16384) << "the buffer's first round was not silent";
  ASSERT_EQ(start % 2, 0u);
  const size_t frames = (samples.size() - start) / 2;
  ASSERT_GE(frames, 2u * 16384);
  for (size_t k = 0; k < frames; ++k) {
    const int16_t expected = static_cast<int16_t>(k % 30000 + 1);
    ASSERT_EQ(samples[start + 2 * k], expected) << "frame " << k;
    ASSERT_EQ(samples[start + 2 * k + 1], -expected) << "frame " << k;
  }
}

}  // namespace
}  // namespace qlt
