// The sound device: one looping buffer of 16-bit stereo PCM at 44100 Hz that the device plays
// round and round, the position it plays next (the play cursor), locking a stretch of the
// buffer for writing, and the loss and restore of the buffer.
//
// Two kinds exist. The SDL device hands the buffer to the system's sound card: SDL's audio
// callback copies from the buffer at the play cursor and moves the cursor on. The manual
// device has no sound card behind it: whoever holds it moves the cursor (the tests do).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qlt {

enum class SoundDeviceKind { Sdl, Manual };

struct SoundDevice {
  static constexpr uint32_t kBufferBytes = 65536;  // 16384 frames, about 371.5 ms
  static constexpr int kSampleRate = 44100;

  SoundDeviceKind kind = SoundDeviceKind::Sdl;
  uint8_t buffer[kBufferBytes];
  std::atomic<uint32_t> playCursor{0};  // byte offset the device plays next
  std::atomic<bool> lost{false};        // the device went away; restore to go on
  std::atomic<bool> playing{false};
  // Raised after every write, and read by the device before it copies: orders the writer's
  // bytes before the device's reads.
  std::atomic<uint32_t> writeCount{0};
  uint32_t sdlDevice = 0;        // SDL_AudioDeviceID while open
  uint64_t restoreFailedAt = 0;  // SDL ticks (ms) of the last failed reopen; 0: none
  bool sdlStarted = false;
};

// The two parts of a locked stretch: the second is non-null only when the stretch wraps past
// the end of the buffer.
struct LockedStretch {
  uint8_t* first = nullptr;
  uint32_t firstBytes = 0;
  uint8_t* second = nullptr;
  uint32_t secondBytes = 0;
};

// Opens the device: for SDL the system's default output at 44100 Hz, signed 16-bit
// little-endian stereo. The buffer starts silent and is not played yet. On failure returns
// false with the reason.
bool openSoundDevice(SoundDevice& device, std::string& reason);

// Stops playing and releases the system's device.
void closeSoundDevice(SoundDevice& device);

// Starts playing the buffer round and round from the cursor.
bool playLooping(SoundDevice& device);

// Reads the play cursor; false when the buffer is lost.
bool currentPosition(SoundDevice& device, uint32_t& playCursor);

// Brings a lost buffer back; its contents are then undefined until rewritten.
bool restore(SoundDevice& device);

// Locks `bytes` bytes from `offset` for writing; false when the buffer is lost.
bool lockStretch(SoundDevice& device, uint32_t offset, uint32_t bytes, LockedStretch& stretch);

// Ends a write begun with lockStretch.
void unlockStretch(SoundDevice& device, const LockedStretch& stretch);

// The manual device: moves its cursor to `offset` (mod the buffer size), or marks the buffer
// lost.
void setPlayCursor(SoundDevice& device, uint32_t offset);
void loseBuffer(SoundDevice& device);

}  // namespace qlt
