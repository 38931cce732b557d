#include "audio/sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace qlt {

namespace {

// SDL's audio thread: plays `len` bytes from the cursor and moves the cursor on.
void sdlPull(void* userdata, Uint8* stream, int len) {
  auto& device = *static_cast<SoundDevice*>(userdata);
  device.writeCount.load(std::memory_order_acquire);
  uint32_t cursor = device.playCursor.load(std::memory_order_relaxed);
  uint32_t left = static_cast<uint32_t>(len);
  while (left > 0) {
    const uint32_t n = std::min(left, SoundDevice::kBufferBytes - cursor);
    std::memcpy(stream, device.buffer + cursor, n);
    stream += n;
    left -= n;
    cursor = (cursor + n) % SoundDevice::kBufferBytes;
  }
  device.playCursor.store(cursor, std::memory_order_release);
}

// The default output device, paused, exactly at 44100 Hz, 16-bit little-endian stereo (SDL
// converts for the sound card where it must). 0 when it cannot be opened.
SDL_AudioDeviceID openDefaultDevice(SoundDevice& device) {
  SDL_AudioSpec want{};
  want.freq = SoundDevice::kSampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;  // a pull of 4096 bytes, about 23 ms
  want.callback = sdlPull;
  want.userdata = &device;
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

bool openSdl(SoundDevice& device, std::string& reason) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  device.sdlStarted = true;
  device.sdlDevice = openDefaultDevice(device);
  if (device.sdlDevice == 0) {
    reason = SDL_GetError();
    return false;
  }
  return true;
}

void closeSdl(SoundDevice& device) {
  if (device.sdlDevice != 0) {
    SDL_CloseAudioDevice(device.sdlDevice);
    device.sdlDevice = 0;
  }
  if (device.sdlStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.sdlStarted = false;
  }
}

}  // namespace

bool openSoundDevice(SoundDevice& device, std::string& reason) {
  std::memset(device.buffer, 0, sizeof device.buffer);
  device.restoreFailedAt = 0;
  device.playCursor.store(0);
  device.lost.store(false);
  device.playing.store(false);
  if (device.kind == SoundDeviceKind::Manual) return true;
  if (!openSdl(device, reason)) {
    closeSdl(device);
    return false;
  }
  return true;
}

void closeSoundDevice(SoundDevice& device) {
  device.playing.store(false);
  if (device.kind == SoundDeviceKind::Sdl) closeSdl(device);
}

bool playLooping(SoundDevice& device) {
  device.playing.store(true);
  if (device.kind == SoundDeviceKind::Sdl) SDL_PauseAudioDevice(device.sdlDevice, 0);
  return true;
}

bool currentPosition(SoundDevice& device, uint32_t& playCursor) {
  if (device.kind == SoundDeviceKind::Sdl && device.sdlDevice != 0 &&
      SDL_GetAudioDeviceStatus(device.sdlDevice) == SDL_AUDIO_STOPPED) {
    device.lost.store(true);  // the sound card went away
  }
  if (device.lost.load()) return false;
  playCursor = device.playCursor.load(std::memory_order_acquire);
  return true;
}

bool restore(SoundDevice& device) {
  if (device.kind == SoundDeviceKind::Sdl) {
    // Reopen the default device, which may now be another sound card. A card that is gone
    // is tried again at most once a second, not on every pass.
    const uint64_t now = SDL_GetTicks64();
    if (device.restoreFailedAt != 0 && now - device.restoreFailedAt < 1000) return false;
    if (device.sdlDevice != 0) SDL_CloseAudioDevice(device.sdlDevice);
    device.sdlDevice = openDefaultDevice(device);
    if (device.sdlDevice == 0) {
      device.restoreFailedAt = now != 0 ? now : 1;
      return false;
    }
    device.restoreFailedAt = 0;
    if (device.playing.load()) SDL_PauseAudioDevice(device.sdlDevice, 0);
  }
  device.lost.store(false);
  return true;
}

bool lockStretch(SoundDevice& device, uint32_t offset, uint32_t bytes, LockedStretch& stretch) {
  if (device.lost.load()) return false;
  offset %= SoundDevice::kBufferBytes;
  if (bytes > SoundDevice::kBufferBytes) bytes = SoundDevice::kBufferBytes;
  stretch.first = device.buffer + offset;
  stretch.firstBytes = std::min(bytes, SoundDevice::kBufferBytes - offset);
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
