/*
 * Implements the device core over one fixed buffer: openSoundDevice silences it and resets the
 * cursor and flags, then hands opening to the driver if there is one, and the other calls forward
 * to the driver where set or act on the atomic fields alone. A writer reads currentPosition, fills
 * what lockStretch hands out, then calls unlockStretch, whose release increment pairs with the
 * reader's acquire load (setPlayCursor here) so the written bytes are seen before they are copied.
 */
#include "audio/sound_device.h"

#include <algorithm>
#include <cstring>

namespace qlt {

bool openSoundDevice(SoundDevice& device, std::string& reason) {
  std::memset(device.buffer, 0, sizeof device.buffer);
  device.reopenFailedAtMs = 0;
  device.playCursor.store(0);
  device.lost.store(false);
  device.playing.store(false);
  // Without a driver, opening always succeeds.
  if (device.driver == nullptr) return true;
  return device.driver->open(device, reason);
}

void closeSoundDevice(SoundDevice& device) {
  device.playing.store(false);
  if (device.driver != nullptr) device.driver->close(device);
}

bool playLooping(SoundDevice& device) {
  device.playing.store(true);
  if (device.driver != nullptr) device.driver->start(device);
  return true;
}

bool currentPosition(SoundDevice& device, uint32_t& playCursor) {
  // Presence is polled on every position read, so an output that went away is noticed at the next
  // pass and stays lost until restore or a new open.
  if (device.driver != nullptr && !device.driver->present(device)) {
    device.lost.store(true);  // the sound card went away
  }
  if (device.lost.load()) return false;
  playCursor = device.playCursor.load(std::memory_order_acquire);
  return true;
}

bool restore(SoundDevice& device) {
  // The manual device always restores.
  if (device.driver != nullptr && !device.driver->reopen(device)) return false;
  device.lost.store(false);
  return true;
}

bool lockStretch(SoundDevice& device, uint32_t offset, uint32_t bytes, LockedStretch& stretch) {
  if (device.lost.load()) return false;
  offset %= SoundDevice::kBufferBytes;
  // Clamped so the two parts together never exceed the buffer.
  if (bytes > SoundDevice::kBufferBytes) bytes = SoundDevice::kBufferBytes;
  stretch.first = device.buffer + offset;
  stretch.firstBytes = std::min(bytes, SoundDevice::kBufferBytes - offset);
  // Example: offset 65000, 1024 bytes gives 536 bytes at the end and 488 from the buffer's start.
  stretch.secondBytes = bytes - stretch.firstBytes;
  stretch.second = stretch.secondBytes ? device.buffer : nullptr;
  return true;
}

void unlockStretch(SoundDevice& device, const LockedStretch&) {
  device.writeCount.fetch_add(1, std::memory_order_release);
}

void setPlayCursor(SoundDevice& device, uint32_t offset) {
  device.writeCount.load(std::memory_order_acquire);
  device.playCursor.store(offset % SoundDevice::kBufferBytes, std::memory_order_release);
}

void loseBuffer(SoundDevice& device) { device.lost.store(true); }

}  // namespace qlt
