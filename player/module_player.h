// The module player: owns the loaded file, the sequencer and the synthesizer instance, and
// connects them to the audio output, whose feeder thread pulls frames through render.
//
// Threads: render runs on the feeder thread, which holds the audio output's lock around each
// call; every other operation runs on the user-interface thread. play, stop and close take
// the same (re-entrant) lock while they change what render reads. The queries (isPlaying,
// currentTimeMs, lengthMs, mainLevels, channelLevel) read single atomic values without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "player/module_format.h"
#include "player/sequencer.h"
#include "synth/constants.h"
#include "synth/synth.h"

namespace qlt {

enum class PlayState : int32_t {
  Stopped = 0,
  Ended = 1,  // the song is over; the synthesizer's tail still renders
  Playing = 2,
};

struct ModulePlayer {
  // Where open starts the audio output; null: no output, the host pulls frames with render
  // itself (the command-line renderer does).
  SoundDevice* outputDevice = nullptr;
  // The rate in Hz that open prepares the sequencer and the synthesizer for, and that every
  // frame count and time of the player is in; set before open (see supportedSampleRate). A
  // sound device plays at kOutputSampleRate only.
  uint32_t sampleRate = kOutputSampleRate;

  std::atomic<bool> opened{false};
  ModuleDescription module{};
  Sequencer sequencer{};
  std::atomic<PlayState> playState{PlayState::Stopped};
  std::atomic<int32_t> playedSamples{0};  // frames rendered since the position set by play
  int32_t samplesToNextEvent = 0;         // frames before the next sequencer step; −1: none due
  float fadeGain = 1.0f;
  float fadeStep = 0.0f;  // subtracted from fadeGain per frame; 0: no fade
  std::atomic<int32_t> lengthMs{0};
  // Frames since the last one that is not silent at 16 bits (full volume); saturates.
  std::atomic<int32_t> quietFrames{0};
  // playedSamples when the song's last step was taken; −1 while the song goes on.
  std::atomic<int32_t> endedAtSample{-1};
  Synth synth{};
  std::vector<uint8_t> image;  // the loaded file; the description and the synth point into it
  AudioOutput audio;
  // The synth's meters after the last render.
  std::atomic<float> channelMeters[kChannelCount][2] = {};
  std::string lastError;  // why the last openFile or open failed
};

// Called after each sequencer step of a walk through the song, with the step's tick and the
// frame at which it takes effect when the song plays from its start.
struct StepObserver {
  void (*step)(void* context, int32_t tick, uint64_t frame) = nullptr;
  void* context = nullptr;
};

// The rates a player renders at: whole hundreds of hertz (the sequencer counts time in
// hundredths of the rate) from 8000 Hz up to the synthesizer's limit of 96400 Hz (its work
// buffers hold control blocks of up to 280 frames).
inline constexpr uint32_t kMinSampleRate = 8000;
inline constexpr uint32_t kMaxSampleRate = 96400;
inline constexpr uint32_t kSampleRateStep = 100;
inline bool supportedSampleRate(uint32_t rate) {
  return rate >= kMinSampleRate && rate <= kMaxSampleRate && rate % kSampleRateStep == 0;
}

// Reads the module at `path` (as far as its fields reach: nothing after it) and opens it.
// Reports nothing; on failure lastError says why.
void openFile(ModulePlayer& player, const std::string& path);

// Takes `image`, parses it, rewinds, measures the song and starts the audio output (when the
// player has an output device; a failure there leaves the player open but silent). On a
// rejected file returns false, with the reason in lastError, and the player stays closed.
// A previous module must have been closed.
bool open(ModulePlayer& player, std::vector<uint8_t> image);

// Stops at once, marks the player closed and shuts the audio output down.
void close(ModulePlayer& player);

// Rewinds and fast-forwards to `fromMs` (every event before it reaches the synthesizer
// unrendered), then plays from there.
void play(ModulePlayer& player, int32_t fromMs);

// 0: stops at once. Above 0: fades out linearly over that many milliseconds while playback
// goes on; render stops the player when the gain reaches 0.
void stop(ModulePlayer& player, int32_t fadeMs);

bool isPlaying(const ModulePlayer& player);
int32_t currentTimeMs(const ModulePlayer& player);
int32_t lengthMs(const ModulePlayer& player);
void setVolume(ModulePlayer& player, float gain);

// (left + the sixteen channels' left levels) ÷ 15, likewise right: the caller keeps the two
// values between calls, which smooths them.
void mainLevels(const ModulePlayer& player, float& left, float& right);
void channelLevel(const ModulePlayer& player, int channel, float& left, float& right);

// Fills `frames` interleaved stereo frames (adds to them with `add`), split at every event.
void render(ModulePlayer& player, float* buffer, int32_t frames, bool add);

// The function the audio output calls: render with add off.
void renderCallback(void* context, float* buffer, int32_t frames);

// One sequencer step, performed only while the player is Playing; the song's last step sets
// Ended.
void advance(ModulePlayer& player);

// Runs the sequencer through the whole song from a rewind, without rendering: every step's
// messages reach the synthesizer. Returns the song's length in frames, counted from the first
// step to the last. The player must not be playing.
double walkSong(ModulePlayer& player, StepObserver observer = {});

}  // namespace qlt
