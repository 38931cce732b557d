// The sound device: one looping buffer of 16-bit stereo PCM at the output rate that the device
// plays round and round, the position it plays next (the play cursor), locking a stretch of the
// buffer for writing, and the loss and restore of the buffer.
//
// What stands behind the buffer is a driver: a table of functions the program chooses when it
// makes the device. The SDL driver (audio/sdl_device.h, a library of its own) hands the buffer
// to the system's sound card, whose audio callback copies from the buffer at the play cursor and
// moves the cursor on. Without a driver the device is manual: no sound card stands behind it and
// whoever holds it moves the cursor (the tests do). This core needs nothing but the standard
// library, so the player can be embedded without a sound system.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "synth/constants.h"

namespace qlt {

struct SoundDevice;

// The system side of a sound device. Every function is called with the device the program
// made; none is called on the system's audio thread.
struct SoundDriver {
  // Opens the system's output, paused, pulling from the device's buffer at its play cursor. On
  // failure leaves nothing open and returns false with the reason.
  bool (*open)(SoundDevice& device, std::string& reason);
  // Stops pulling and releases the system's output.
  void (*close)(SoundDevice& device);
  // Starts (or resumes) pulling.
  void (*start)(SoundDevice& device);
  // false once the system's output has gone away (a sound card unplugged).
  bool (*present)(SoundDevice& device);
  // Opens the system's output again after it went away, pulling at once when the device is
  // playing; false when it cannot be opened (yet).
  bool (*reopen)(SoundDevice& device);
};

struct SoundDevice {
  static constexpr uint32_t kBufferBytes = 65536;  // 16384 frames, about 371.5 ms

  // Null: the manual device.
  const SoundDriver* driver = nullptr;
  uint8_t buffer[kBufferBytes];
  std::atomic<uint32_t> playCursor{0};  // byte offset the device plays next
  std::atomic<bool> lost{false};        // the device went away; restore to go on
  std::atomic<bool> playing{false};
  // Raised after every write, and read by the device before it copies: orders the writer's
  // bytes before the device's reads.
  std::atomic<uint32_t> writeCount{0};
  // The driver's own state while open: the system's handle, the time (driver's clock, ms) of
  // the last failed reopen (0: none), and whether the driver started the system's sound layer.
  uint32_t systemHandle = 0;
  uint64_t reopenFailedAtMs = 0;
  bool systemStarted = false;
};

// The two parts of a locked stretch: the second is non-null only when the stretch wraps past
// the end of the buffer.
struct LockedStretch {
  uint8_t* first = nullptr;
  uint32_t firstBytes = 0;
  uint8_t* second = nullptr;
  uint32_t secondBytes = 0;
};

// Opens the device: the buffer starts silent and is not played yet; with a driver, the
// system's output is opened at kOutputSampleRate, signed 16-bit little-endian stereo. On
// failure returns false with the reason.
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
