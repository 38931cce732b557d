#include "audio/audio_output.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "synth/dsp/math.h"

namespace qlt {

namespace {

// Writes `bytes` bytes of 16-bit little-endian samples converted from `source`. The volume is
// read for every sample, so a change takes effect from the next sample converted.
const float* convertInto(uint8_t* out, uint32_t bytes, const float* source,
                         const std::atomic<float>& scale) {
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    const uint16_t v =
        static_cast<uint16_t>(convertSample(source[i], scale.load(std::memory_order_relaxed)));
    out[2 * i] = static_cast<uint8_t>(v);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return source + bytes / 2;
}

// The feeder runs above the other threads of the program where the system lets it; without
// the right to raise it, it runs at normal priority.
void raisePriority() {
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -10);
}

void feederThread(AudioOutput* output) {
  raisePriority();
  while (!output->exitRequest.load()) {
    {
      std::unique_lock<std::mutex> wait(output->wakeMutex);
      output->wake.wait_for(wait, std::chrono::milliseconds(AudioOutput::kPassMilliseconds),
                            [output] { return output->exitRequest.load(); });
    }
    if (output->exitRequest.load()) break;
    feedPass(*output);
  }
  output->threadDone.store(true);
}

}  // namespace

int16_t convertSample(float sample, float scale) {
  const int32_t v = roundToInt(sample * scale);  // INT32_MIN when out of range or NaN
  if (v < -32600) return -32600;
  if (v > 32600) return 32600;
  return static_cast<int16_t>(v);
}

void feedPass(AudioOutput& output) {
  std::lock_guard<std::recursive_mutex> guard(output.lock);
  SoundDevice& device = *output.device;
  for (;;) {
    uint32_t cursor = 0;
    if (!currentPosition(device, cursor)) {
      // A lost buffer is restored and read again; if it cannot be, this pass does nothing.
      if (!restore(device) || !currentPosition(device, cursor)) return;
    }
    output.playCursor = cursor;
    const uint32_t target = cursor & ~31u;
    uint32_t bytes = (target - output.writePosition) % SoundDevice::kBufferBytes;
    if (bytes == 0) return;
    LockedStretch stretch;
    const bool locked = lockStretch(device, output.writePosition, bytes, stretch);
    output.writePosition = target;
    if (!locked) {
      // Lost while locking: restore and start over; the stretch passed over is not rendered.
      if (!restore(device)) return;
      continue;
    }
    output.callback(output.context, output.floatBuffer, static_cast<int32_t>(bytes / 4));
    const float* source = output.floatBuffer;
    if (stretch.first) {
      source = convertInto(stretch.first, stretch.firstBytes, source, output.outputScale);
    }
    if (stretch.second)
      convertInto(stretch.second, stretch.secondBytes, source, output.outputScale);
    unlockStretch(device, stretch);
    return;
  }
}

bool open(AudioOutput& output, AudioCallback callback, void* context, SoundDevice& device,
          bool feederThread) {
  if (output.threadLeft) {
    if (!output.threadDone.load()) {
      output.error = "the previous feeder thread has not ended";
      return false;
    }
    output.threadLeft = false;
    if (output.deviceOpen) {
      closeSoundDevice(*output.device);
      output.deviceOpen = false;
    }
  }
  output.device = &device;
  output.callback = callback;
  output.context = context;
  output.exitRequest.store(false);
  output.threadDone.store(false);
  output.playCursor = 0;
  output.writePosition = 0;
  output.error.clear();
  for (float& f : output.floatBuffer) f = 0.0f;

  if (!openSoundDevice(device, output.error)) {
    close(output);
    return false;
  }
  output.deviceOpen = true;
  if (!playLooping(device)) {
    output.error = "the sound device does not play";
    close(output);
    return false;
  }
  output.outputScale.store(32768.0f);
  if (feederThread) output.thread = std::thread(qlt::feederThread, &output);
  return true;
}

void close(AudioOutput& output) {
  output.exitRequest.store(true);
  {
    std::lock_guard<std::mutex> signal(output.wakeMutex);
    output.wake.notify_all();
  }
  if (output.thread.joinable()) {
    // Wait at most one second; a thread that has not ended by then is left to end alone.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(AudioOutput::kCloseWaitMilliseconds);
    while (!output.threadDone.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!output.threadDone.load()) {
      // The thread may be inside a pass that uses the device: leave both to it.
      output.thread.detach();
      output.threadLeft = true;
      return;
    }
    output.thread.join();
  }
  if (output.deviceOpen) {
    closeSoundDevice(*output.device);
    output.deviceOpen = false;
  }
}

void setVolume(AudioOutput& output, float gain) {
  output.outputScale.store(gain * 32768.0f, std::memory_order_relaxed);
}

}  // namespace qlt
