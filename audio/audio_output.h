// Streaming audio output: keeps the sound device's looping buffer filled. A feeder thread
// wakes about every 21 ms, finds how much of the buffer the device has played since its last
// pass, asks a callback for exactly that many float stereo frames, converts them to 16-bit
// samples and writes them into the stretch just played, where they sound one buffer length
// (about 371.5 ms) later.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "audio/sound_device.h"

namespace qlt {

// Called on the feeder thread with the output's lock held. It must write `frames` interleaved
// stereo frames (full scale ±1.0) into `buffer`; whatever it leaves unwritten keeps the
// previous pass's values. `frames` is a multiple of 8 and at most 16376.
using AudioCallback = void (*)(void* context, float* buffer, int32_t frames);

struct AudioOutput {
  static constexpr uint32_t kFloatFrames = 16384;
  static constexpr int kPassMilliseconds = 21;
  static constexpr int kCloseWaitMilliseconds = 1000;

  SoundDevice* device = nullptr;
  bool deviceOpen = false;
  AudioCallback callback = nullptr;
  void* context = nullptr;
  std::atomic<float> outputScale{32768.0f};  // 32768 × volume
  std::atomic<bool> exitRequest{false};
  std::thread thread;
  std::atomic<bool> threadDone{false};
  // A feeder that did not end within close's wait was left to end alone, still holding the
  // device: the device stays open and the output cannot open again until the thread is done.
  bool threadLeft = false;
  std::recursive_mutex lock;  // held by the feeder around each pass
  std::mutex wakeMutex;       // the wake-up event's
  std::condition_variable wake;
  uint32_t playCursor = 0;              // last play position read, bytes
  uint32_t writePosition = 0;           // bytes of the buffer filled up to here
  std::string error;                    // why the last open failed
  float floatBuffer[kFloatFrames * 2];  // never cleared between passes
};

// Opens `device`, starts it playing silence and starts the feeder thread, which calls
// `callback` with `context`. With `feederThread` false no thread is started and the caller
// runs the passes with feedPass (the tests do). On failure closes everything and returns
// false, with the reason in `output.error`.
bool open(AudioOutput& output, AudioCallback callback, void* context, SoundDevice& device,
          bool feederThread = true);

// Ends the feeder thread, waiting for it at most 1000 ms, and releases the device. The
// caller must not hold the lock.
void close(AudioOutput& output);

// The gain applied from the next sample converted.
void setVolume(AudioOutput& output, float gain);

// One pass of the feeder: reads the play cursor and refills the stretch played since the
// previous pass. Takes the lock.
void feedPass(AudioOutput& output);

// Float sample to 16-bit: × scale, rounded to nearest with ties to even, held within
// ±32600; a product outside the 32-bit range, or not a number, gives −32600.
int16_t convertSample(float sample, float scale);

// For threads that change what the callback reads.
inline void lock(AudioOutput& output) { output.lock.lock(); }
inline void unlock(AudioOutput& output) { output.lock.unlock(); }

}  // namespace qlt
