#include "player/module_player.h"

#include <utility>

#include "synth/dsp/math.h"
#include "synth/fp_mode.h"

namespace qlt {

void advance(ModulePlayer& player) {
  if (player.playState != PlayState::Playing) return;
  if (!advance(player.sequencer, player.module, player.synth)) player.playState = PlayState::Ended;
}

int32_t samplesToNextStep(ModulePlayer& player) {
  SequencerState& state = player.sequencer.state;
  int32_t samples = 0;
  samplesUntil(state.nextTick, state.currentTick, state.tempoFactor, tickDivisor(player.module),
               state.sampleRemainder, samples);
  return samples;
}

double walkSong(ModulePlayer& player, StepObserver observer) {
  rewind(player.sequencer, player.module, player.synth);
  player.playState = PlayState::Playing;
  player.samplesToNextEvent = 0;
  player.sequencer.state.sampleRemainder = 0;
  double total = 0.0;
  while (player.playState == PlayState::Playing) {
    advance(player);
    if (observer.step) {
      observer.step(observer.context, player.sequencer.state.currentTick,
                    static_cast<uint64_t>(total));
    }
    player.samplesToNextEvent =
        player.playState == PlayState::Playing ? samplesToNextStep(player) : 0;
    total += player.samplesToNextEvent;
  }
  return total;
}

bool open(ModulePlayer& player, std::vector<uint8_t> image, std::string& reason) {
  player.msPerSecond = 1000;
  player.opened = false;
  player.sampleRate = ModulePlayer::kSampleRate;
  player.image = std::move(image);
  if (!parse(player.image.data(), player.image.size(), player.module, reason)) {
    // The synthesizer must not keep pointers into the image it had before.
    Synth::initialise(player.synth, nullptr, 0, ModulePlayer::kSampleRate);
    return false;
  }

  const double total = walkSong(player);
  FpModeGuard fpMode;  // round to nearest, whatever the caller's mode
  // A song can be longer than 2^31 ms (about 24 days) only in a crafted file; the length is
  // held at the largest value rather than wrapping to a negative one.
  double ms = total * 1000.0 / player.sampleRate;
  if (ms > 2147483647.0) ms = 2147483647.0;
  player.lengthMs = roundToInt(ms);

  player.playState = PlayState::Stopped;
  player.samplesToNextEvent = 0;
  player.sequencer.state.sampleRemainder = 0;
  player.opened = true;
  return true;
}

}  // namespace qlt
