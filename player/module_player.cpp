#include "player/module_player.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "player/module_reader.h"
#include "synth/dsp/math.h"
#include "synth/fp_mode.h"

namespace qlt {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

constexpr int32_t kMsPerSecond = 1000;

// Nearest integer, ties to even, whatever the caller's rounding mode; values beyond the
// 32-bit range are held at its ends (a crafted file can be weeks long).
int32_t roundFrames(double value) {
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return INT32_MIN;
  FpModeGuard fpMode;
  return roundToInt(value);
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The waits at the end of play and stop hand the output's lock to the feeder thread. The lock is
// not fair: a feeder that blocked on it while play or stop held it could lose it again to an
// interface thread that goes straight on to its next call (a seek is a stop and then a play), and
// a feeder kept from its passes leaves the card replaying the buffer's old contents.
// stop holds the lock only briefly, so 3 ms lets the pending pass begin; play's fast-forward may
// hold it for a long time, in which the card went on playing, so after it 10 ms lets the feeder
// begin refilling the larger stretch. Both are well under a pass's 21 ms, so the interface stays
// quick. Without a feeder thread (no output device, an output that failed to open, or a host that
// renders by itself) there is nothing to wait for.
constexpr int kStopWaitMs = 3;
constexpr int kPlayWaitMs = 10;

void waitForFeeder(const ModulePlayer& player, int ms) {
  if (player.audio.thread.joinable()) sleepMs(ms);
}

int32_t samplesToNextStep(ModulePlayer& player) {
  SequencerState& state = player.sequencer.state;
  int32_t samples = 0;
  samplesUntil(state.nextTick, state.currentTick, state.tempoFactor, tickDivisor(player.module),
               state.sampleRemainder, samples);
  return samples;
}

// stop with 0, without the caller's wait: the part render uses on the feeder thread.
void stopNow(ModulePlayer& player) {
  std::lock_guard<std::recursive_mutex> held(player.audio.lock);
  if (!player.opened.load(relaxed)) return;
  player.playState.store(PlayState::Stopped, relaxed);
}

// The count wraps round after 2^32 frames (about 27 hours), as a 32-bit counter does.
void addPlayed(ModulePlayer& player, int32_t frames) {
  const uint32_t played = static_cast<uint32_t>(player.playedSamples.load(relaxed));
  player.playedSamples.store(static_cast<int32_t>(played + static_cast<uint32_t>(frames)), relaxed);
}

// Counts the frames at the buffer's end that are silent at 16 bits, for the hosts that stop
// once a song's tail has died away.
void trackQuiet(ModulePlayer& player, const float* buffer, int32_t frames) {
  // A sample below half a 16-bit step at full volume converts to 0.
  constexpr float kQuiet = 0.5f / 32768.0f;
  int32_t quiet = 0;
  for (int32_t i = frames - 1; i >= 0; --i) {
    if (!(std::fabs(buffer[2 * i]) <= kQuiet && std::fabs(buffer[2 * i + 1]) <= kQuiet)) break;
    ++quiet;
  }
  int64_t total = quiet == frames ? int64_t{player.quietFrames.load(relaxed)} + quiet : quiet;
  if (total > INT32_MAX) total = INT32_MAX;
  player.quietFrames.store(static_cast<int32_t>(total), relaxed);
}

void publishMeters(ModulePlayer& player) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    float left = 0.0f, right = 0.0f;
    Synth::channelLevels(player.synth, ch, left, right);
    player.channelMeters[ch][0].store(left, relaxed);
    player.channelMeters[ch][1].store(right, relaxed);
  }
}

}  // namespace

void advance(ModulePlayer& player) {
  if (player.playState.load(relaxed) != PlayState::Playing) return;
  if (!advance(player.sequencer, player.module, player.synth)) {
    player.playState.store(PlayState::Ended, relaxed);
    player.endedAtSample.store(player.playedSamples.load(relaxed), relaxed);
  }
}

double walkSong(ModulePlayer& player, StepObserver observer) {
  rewind(player.sequencer, player.module, player.synth);
  player.playState.store(PlayState::Playing, relaxed);
  player.samplesToNextEvent = 0;
  player.sequencer.state.sampleRemainder = 0;
  double total = 0.0;
  while (player.playState.load(relaxed) == PlayState::Playing) {
    advance(player);
    if (observer.step) {
      observer.step(observer.context, player.sequencer.state.currentTick,
                    static_cast<uint64_t>(total));
    }
    player.samplesToNextEvent =
        player.playState.load(relaxed) == PlayState::Playing ? samplesToNextStep(player) : 0;
    total += player.samplesToNextEvent;
  }
  return total;
}

void openFile(ModulePlayer& player, const std::string& path) {
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    player.lastError = "cannot open the file";
    return;
  }
  // Unbuffered: from a pipe, not a byte beyond the module is taken.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::error_code error;
  std::optional<uint64_t> regularSize;
  if (std::filesystem::is_regular_file(path, error)) {
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) regularSize = size;
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  const ModuleRead read = readModule(file, regularSize, 0, bytes, reason);
  std::fclose(file);
  if (read == ModuleRead::ReadFailed) {
    player.lastError = "cannot read the file";
    return;
  }
  if (read != ModuleRead::Ok) {
    player.lastError = reason;
    return;
  }
  open(player, std::move(bytes));
}

bool open(ModulePlayer& player, std::vector<uint8_t> image) {
  player.opened.store(false);
  player.lastError.clear();
  player.image = std::move(image);
  player.sequencer.sampleRate = player.sampleRate;
  if (!parse(player.image.data(), player.image.size(), player.module, player.lastError)) {
    // The synthesizer must not keep pointers into the image it had before.
    Synth::initialise(player.synth, nullptr, 0, player.sampleRate);
    return false;
  }

  const double total = walkSong(player);
  player.lengthMs.store(roundFrames(total * kMsPerSecond / player.sampleRate), relaxed);

  player.playState.store(PlayState::Stopped, relaxed);
  player.samplesToNextEvent = 0;
  player.sequencer.state.sampleRemainder = 0;
  player.fadeGain = 1.0f;
  player.fadeStep = 0.0f;
  player.quietFrames.store(0, relaxed);
  publishMeters(player);
  player.opened.store(true);

  // A failure to start the output is not reported: the player is open and silent, and the
  // output's error says why.
  if (player.outputDevice) qlt::open(player.audio, renderCallback, &player, *player.outputDevice);
  return true;
}

void close(ModulePlayer& player) {
  {
    std::lock_guard<std::recursive_mutex> held(player.audio.lock);
    if (!player.opened.load(relaxed)) return;
    if (player.playState.load(relaxed) != PlayState::Stopped) stopNow(player);
    player.opened.store(false);
  }
  // The lock is free again: closing the output waits for the feeder thread.
  if (player.outputDevice) qlt::close(player.audio);
}

void stop(ModulePlayer& player, int32_t fadeMs) {
  {
    std::lock_guard<std::recursive_mutex> held(player.audio.lock);
    if (!player.opened.load(relaxed)) return;
    if (fadeMs > 0) {
      // The gain falls linearly from where it is to 0 over fadeMs; render ends the fade.
      const float frames = static_cast<float>(fadeMs) * static_cast<float>(player.sampleRate) /
                           static_cast<float>(kMsPerSecond);
      player.fadeStep = player.fadeGain / frames;
    } else {
      player.playState.store(PlayState::Stopped, relaxed);
    }
  }
  waitForFeeder(player, kStopWaitMs);
}

void play(ModulePlayer& player, int32_t fromMs) {
  {
    std::lock_guard<std::recursive_mutex> held(player.audio.lock);
    if (!player.opened.load(relaxed)) return;
    stopNow(player);
    rewind(player.sequencer, player.module, player.synth);
    // A render call during the fast-forward writes silence.
    player.opened.store(false);

    const double target = static_cast<double>(fromMs) * player.sampleRate / kMsPerSecond;
    double position = 0.0;
    player.playState.store(PlayState::Playing, relaxed);
    player.samplesToNextEvent = 0;
    player.sequencer.state.sampleRemainder = 0;
    while (position + player.samplesToNextEvent < target &&
           player.playState.load(relaxed) == PlayState::Playing) {
      position += player.samplesToNextEvent;
      advance(player);
      player.samplesToNextEvent =
          player.playState.load(relaxed) == PlayState::Playing ? samplesToNextStep(player) : 0;
    }
    // Time counts from the last step at or before the target; rendering goes on from the
    // target itself.
    player.playedSamples.store(roundFrames(position), relaxed);
    player.endedAtSample.store(
        player.playState.load(relaxed) == PlayState::Ended ? roundFrames(position) : -1, relaxed);
    player.samplesToNextEvent = roundFrames(player.samplesToNextEvent - (target - position));
    player.fadeGain = 1.0f;
    player.fadeStep = 0.0f;
    player.quietFrames.store(0, relaxed);
    publishMeters(player);  // the meters of the rewound synthesizer
    player.opened.store(true);
  }
  waitForFeeder(player, kPlayWaitMs);
}

bool isPlaying(const ModulePlayer& player) {
  return player.opened.load(relaxed) && player.playState.load(relaxed) == PlayState::Playing;
}

int32_t currentTimeMs(const ModulePlayer& player) {
  return roundFrames(player.playedSamples.load(relaxed) * 1.0 / player.sampleRate * kMsPerSecond);
}

int32_t lengthMs(const ModulePlayer& player) { return player.lengthMs.load(relaxed); }

void setVolume(ModulePlayer& player, float gain) { setVolume(player.audio, gain); }

// The sum of the held value and the sixteen channels is divided by 15, not 16: the window
// keeps the result and hands it back on the next call, so the master bars are a running mix
// that decays by this factor when every channel is silent.
constexpr float kMainLevelDivisor = 15.0f;

void mainLevels(const ModulePlayer& player, float& left, float& right) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    left += player.channelMeters[ch][0].load(relaxed);
    right += player.channelMeters[ch][1].load(relaxed);
  }
  left /= kMainLevelDivisor;
  right /= kMainLevelDivisor;
}

void channelLevel(const ModulePlayer& player, int channel, float& left, float& right) {
  left = player.channelMeters[channel][0].load(relaxed);
  right = player.channelMeters[channel][1].load(relaxed);
}

void render(ModulePlayer& player, float* buffer, int32_t frames, bool add) {
  if (buffer == nullptr) return;
  const PlayState state = player.playState.load(relaxed);
  const bool opened = player.opened.load(relaxed);
  if (opened && state == PlayState::Playing) {
    int32_t remaining = frames;
    float* out = buffer;
    while (remaining > 0 && player.samplesToNextEvent >= 0) {
      const int32_t n = std::min(remaining, player.samplesToNextEvent);
      if (n > 0) {
        Synth::render(player.synth, out, n, nullptr, add);
        out += 2 * n;
        remaining -= n;
        player.samplesToNextEvent -= n;
        addPlayed(player, n);
      }
      if (player.samplesToNextEvent <= 0) {
        advance(player);
        player.samplesToNextEvent =
            player.playState.load(relaxed) == PlayState::Playing ? samplesToNextStep(player) : -1;
      }
    }
    // The song ended inside this call: its tail fills the rest.
    if (remaining > 0 && player.playState.load(relaxed) == PlayState::Ended) {
      Synth::render(player.synth, out, remaining, nullptr, add);
      addPlayed(player, remaining);
    }
  } else if (state == PlayState::Stopped || !opened) {
    if (!add) std::fill(buffer, buffer + 2 * static_cast<size_t>(frames), 0.0f);
  } else {
    // Ended: notes still sounding at the song's end die away.
    Synth::render(player.synth, buffer, frames, nullptr, add);
    addPlayed(player, frames);
  }

  if (player.fadeStep > 0.0f) {
    float gain = player.fadeGain;
    for (int32_t i = 0; i < frames; ++i) {
      buffer[2 * i] *= gain;
      buffer[2 * i + 1] *= gain;
      gain -= player.fadeStep;
      if (gain < 0.0f) gain = 0.0f;
    }
    player.fadeGain = gain;
    if (gain <= 0.0f) stopNow(player);
  }
  trackQuiet(player, buffer, frames);
  publishMeters(player);
}

void renderCallback(void* context, float* buffer, int32_t frames) {
  render(*static_cast<ModulePlayer*>(context), buffer, frames, false);
}

}  // namespace qlt
