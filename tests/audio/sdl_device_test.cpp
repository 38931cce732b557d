// The real sound-device path end to end, through SDL's disk driver, which writes exactly the
// bytes its callback pulls to a file, at the pace of a real sound card.
#include "audio/sdl_device.h"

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
#include "player/module_player.h"
#include "synth/constants.h"
#include "tests/support/module_builder.h"
#include "tests/support/parameter_numbers.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

// Frame n is ((n mod 30000) + 1) ÷ 32768 on the left and its negative on the right: every
// 16-bit sample that reaches the card tells which frame it came from.
// Makes SDL's disk driver the sound card, writing to a new file named from `path` (a mkstemp
// pattern, which receives the name).
bool useDiskDriver(char* path) {
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  ::close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  return true;
}

// Stops using the disk driver and returns the 16-bit samples it wrote, removing the file.
std::vector<int16_t> takeCardSamples(const char* path) {
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  std::remove(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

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
  ASSERT_TRUE(useDiskDriver(path));

  auto device = std::make_unique<SoundDevice>();
  device->driver = &sdlDriver();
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
  const std::vector<int16_t> samples = takeCardSamples(path);
  ASSERT_GE(2 * samples.size(), kWanted) << "the card played too little";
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

// A module that sounds from its first frame: a saw chord with a filter sweep, reverb and delay.
std::vector<uint8_t> soundingModule() {
  test::TestPatch patch;
  using namespace test::param;
  patch.set(kPan, 64).set(kTranspose, 64).set(kOsc1Wave, 1).set(kOsc1Semitones, 64);
  patch.set(kOsc1FineTune, 64).set(kOsc1Timbre, 100).set(kOsc1Level, 60);
  patch.set(kFilter1Mode, 1).set(kFilter1Cutoff, 90).set(kFilter1Resonance, 60);
  patch.set(kFilterBalance, 64);
  patch.set(kEnv1Attack, 10).set(kEnv1Decay, 50).set(kEnv1Sustain, 100);
  patch.set(kEnv1SustainSlope, 64).set(kEnv1Release, 50).set(kEnv1Depth, 120);
  patch.set(kVolume, 100).set(kReverbSend, 60).set(kDelaySend, 40);
  patch.set(kChorusMix, 64).set(kChorusFeedback, 64);
  patch.modulate(ModSource::Env2, 100, kFilter1Cutoff);
  patch.set(kEnv2Attack, 30).set(kEnv2Decay, 60).set(kEnv2Sustain, 40);
  patch.set(kEnv2SustainSlope, 64).set(kEnv2Depth, 100);
  test::ModuleBuilder b;
  b.patchBank = test::buildPatchBank({patch});
  namespace global = test::global;
  b.globals[global::kReverbDecay] = 90;
  b.globals[global::kReverbDamping] = 100;
  b.globals[global::kReverbBassCut] = 20;
  b.globals[global::kReverbLevel] = 90;
  b.globals[global::kDelayMix] = 80;
  b.globals[global::kDelayFeedback] = 70;
  b.globals[global::kDelayTimeLeft] = 20;
  b.globals[global::kDelayTimeRight] = 30;
  b.globals[global::kDelayModRate] = 40;
  b.globals[global::kDelayModDepth] = 20;
  b.globals[global::kDelayModPhase] = 90;
  b.globals[global::kLowCut] = 5;
  b.globals[global::kHighCut] = 127;
  b.globals[global::kCompOutGain] = 64;  // the compressor off, its output at unity
  b.note(0, 0, 57, 100).note(0, 0, 64, 90).note(0, 96, 60, 100).note(0, 150, 57, 0);
  b.note(0, 160, 64, 0).note(0, 190, 60, 0);
  b.lastTick = 192;
  return b.build();
}

// The player through the real device path plays exactly what an offline render of the same
// module makes of it (what `qlt render` writes), after the buffer's first round of zeros.
TEST(SdlDevice, APlayedModuleReachesTheCardAsAnOfflineRenderWritesIt) {
  char path[] = "/tmp/qlt-disk-module-XXXXXX";
  ASSERT_TRUE(useDiskDriver(path));

  auto device = std::make_unique<SoundDevice>();
  device->driver = &sdlDriver();
  auto live = std::make_unique<ModulePlayer>();
  live->outputDevice = device.get();
  Synth::fixSeeds(live->synth, 99);
  ASSERT_TRUE(open(*live, soundingModule())) << live->lastError;
  ASSERT_TRUE(live->audio.thread.joinable()) << live->audio.error;
  play(*live, 0);
  constexpr size_t kWanted = 4 * (3 * 16384 + 22050);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fileSize(path) < kWanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop(*live, 0);
  close(*live);
  const std::vector<int16_t> card = takeCardSamples(path);
  ASSERT_GE(2 * card.size(), kWanted);

  // The same module rendered offline in other chunk sizes, converted as the output converts.
  auto offline = std::make_unique<ModulePlayer>();
  Synth::fixSeeds(offline->synth, 99);
  ASSERT_TRUE(open(*offline, soundingModule()));
  play(*offline, 0);
  std::vector<float> floats(2 * 88200);
  for (size_t done = 0; done < 88200; done += 1000) {
    render(*offline, floats.data() + 2 * done,
           static_cast<int32_t>(std::min<size_t>(1000, 88200 - done)), false);
  }
  std::vector<int16_t> expected(floats.size());
  for (size_t i = 0; i < floats.size(); ++i) expected[i] = convertSample(floats[i], 32768.0f);

  // Line the two up at their first sound; the card first plays at least one round of zeros.
  size_t cardStart = 0, renderStart = 0;
  while (cardStart < card.size() && card[cardStart] == 0) ++cardStart;
  while (renderStart < expected.size() && expected[renderStart] == 0) ++renderStart;
  ASSERT_LT(renderStart, 2u * 4410) << "the module is silent";
  ASSERT_GE(cardStart, 2u * 16384 + renderStart);
  ASSERT_EQ((cardStart - renderStart) % 2, 0u);
  const size_t offset = cardStart - renderStart;
  const size_t compared = std::min(card.size() - offset, expected.size());
  ASSERT_GE(compared, 2u * kOutputSampleRate / 2) << "less than half a second reached the card";
  for (size_t i = 0; i < compared; ++i) {
    ASSERT_EQ(card[offset + i], expected[i]) << "sample " << i;
  }
}

}  // namespace
}  // namespace qlt
