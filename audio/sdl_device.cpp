#include "audio/sdl_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace qlt {

namespace {

// Frames SDL asks for at a time: a pull of 4096 bytes, about 23 ms.
constexpr Uint16 kPullFrames = 1024;
// A card that could not be reopened is tried again after this long, not on every pass.
constexpr uint64_t kReopenIntervalMs = 1000;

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

// The default output device, paused, exactly at the output rate, 16-bit little-endian stereo
// (SDL converts for the sound card where it must). 0 when it cannot be opened.
SDL_AudioDeviceID openDefaultDevice(SoundDevice& device) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kOutputSampleRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kPullFrames;
  want.callback = sdlPull;
  want.userdata = &device;
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void closeSdl(SoundDevice& device) {
  if (device.systemHandle != 0) {
    SDL_CloseAudioDevice(device.systemHandle);
    device.systemHandle = 0;
  }
  if (device.systemStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.systemStarted = false;
  }
}

bool openSdl(SoundDevice& device, std::string& reason) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    closeSdl(device);
    return false;
  }
  device.systemStarted = true;
  device.systemHandle = openDefaultDevice(device);
  if (device.systemHandle == 0) {
    reason = SDL_GetError();
    closeSdl(device);
    return false;
  }
  return true;
}

void startSdl(SoundDevice& device) { SDL_PauseAudioDevice(device.systemHandle, 0); }

bool sdlPresent(SoundDevice& device) {
  return device.systemHandle == 0 ||
         SDL_GetAudioDeviceStatus(device.systemHandle) != SDL_AUDIO_STOPPED;
}

// Reopens the default device, which may now be another sound card.
bool reopenSdl(SoundDevice& device) {
  const uint64_t now = SDL_GetTicks64();
  if (device.reopenFailedAtMs != 0 && now - device.reopenFailedAtMs < kReopenIntervalMs) {
    return false;
  }
  if (device.systemHandle != 0) SDL_CloseAudioDevice(device.systemHandle);
  device.systemHandle = openDefaultDevice(device);
  if (device.systemHandle == 0) {
    device.reopenFailedAtMs = now != 0 ? now : 1;
    return false;
  }
  device.reopenFailedAtMs = 0;
  if (device.playing.load()) SDL_PauseAudioDevice(device.systemHandle, 0);
  return true;
}

constexpr SoundDriver kSdlDriver{openSdl, closeSdl, startSdl, sdlPresent, reopenSdl};

}  // namespace

const SoundDriver& sdlDriver() { return kSdlDriver; }

}  // namespace qlt
