#include "synth/midi.h"

#include "synth/constants.h"
#include "synth/patch.h"
#include "synth/synth.h"

namespace qlt {

namespace {

constexpr int kNoVoice = -1;

// Channel-mode controllers: all sound off, and the range that means all notes off (all notes
// off itself and the four mode changes that imply it).
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kFirstAllNotesOff = 123;
constexpr uint8_t kLastAllNotesOff = 127;

bool isReleased(const Synth& synth, int v) {
  return synth.voiceChannel[v] >= 0 && synth.voices[v].gate == 0;
}

// The voice with the smallest allocation stamp among those `accept` takes, scanning upward;
// stamps are unique, so the first lowest is the only one.
template <typename Accept>
int oldestVoice(const Synth& synth, Accept accept) {
  int found = kNoVoice;
  for (int v = 0; v < Synth::kVoices; ++v) {
    if (accept(v) && (found == kNoVoice || synth.voiceStamp[v] < synth.voiceStamp[found])) {
      found = v;
    }
  }
  return found;
}

// Below the patch's polyphony a note takes a free voice, or else the oldest released voice
// of any channel, or else the oldest voice of all. At the limit it takes over the channel's
// oldest released voice, or else its oldest voice even though it is held. A channel whose
// patch has polyphony 0 has no voice to take over.
int chooseVoice(const Synth& synth, int channel) {
  int assigned = 0;
  for (int v = 0; v < Synth::kVoices; ++v) assigned += synth.voiceChannel[v] == channel;
  if (static_cast<uint32_t>(assigned) < patchPolyphony(synth, channel)) {
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] < 0) return v;
    }
    const int released = oldestVoice(synth, [&](int v) { return isReleased(synth, v); });
    if (released != kNoVoice) return released;
    return oldestVoice(synth, [](int) { return true; });
  }
  const int released = oldestVoice(
      synth, [&](int v) { return synth.voiceChannel[v] == channel && synth.voices[v].gate == 0; });
  if (released != kNoVoice) return released;
  return oldestVoice(synth, [&](int v) { return synth.voiceChannel[v] == channel; });
}

}  // namespace

void noteOff(Synth& synth, int channel, uint8_t note) {
  if (channel == kSpeechChannel) qlt::noteOff(synth.speech);
  // Only the first held voice with the note is released; another one stays held.
  for (int v = 0; v < Synth::kVoices; ++v) {
    SynthVoice& voice = synth.voices[v];
    if (synth.voiceChannel[v] == channel && voice.note == note && voice.gate != 0) {
      qlt::noteOff(voice);
      return;
    }
  }
}

void noteOn(Synth& synth, int channel, uint8_t note, uint8_t velocity) {
  if (channel == kSpeechChannel) qlt::noteOn(synth.speech);
  const int v = chooseVoice(synth, channel);
  if (v == kNoVoice) return;
  synth.voiceChannel[v] = channel;
  synth.lastVoice[channel] = static_cast<uint32_t>(v);
  synth.voiceStamp[v] = synth.allocationCounter++;
  // The refresh runs before the note is stored: its modulation inputs are still those of the
  // voice's previous note. A taken-over voice is neither released nor reset first.
  refreshVoiceParameters(synth, v);
  qlt::noteOn(synth.voices[v], note, velocity, synth.rates);
}

void controlChange(Synth& synth, int channel, uint8_t controller, uint8_t value) {
  if (controller >= ChannelState::kFirstController && controller <= ChannelState::kLastController) {
    synth.channelState[channel][controller] = value;
    if (channel == kSpeechChannel) control(synth.speech, controller, value);
  } else if (controller == kAllSoundOff) {
    // All sound off: the channel's voices are silenced and freed at once.
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] != channel) continue;
      const uint32_t seed1 = nextSeed(synth);
      init(synth.voices[v], seed1, nextSeed(synth));
      synth.voiceChannel[v] = -1;
    }
  } else if (controller >= kFirstAllNotesOff && controller <= kLastAllNotesOff) {
    // All notes off: the channel's voices ring out through their release.
    if (channel == kSpeechChannel) qlt::noteOff(synth.speech);
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == channel) qlt::noteOff(synth.voices[v]);
    }
  }
}

void programChange(Synth& synth, int channel, uint8_t program) {
  uint8_t* state = synth.channelState[channel];
  if (program != state[ChannelState::kProgram]) {
    state[ChannelState::kProgram] = program;
    // The channel's voices fall silent from the next block, without a release.
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == channel) synth.voiceChannel[v] = -1;
    }
  }
  // The last controller (7) survives a program change; the others start again from 0.
  for (int ctl = ChannelState::kFirstController; ctl < ChannelState::kLastController; ++ctl) {
    state[ctl] = 0;
  }
}

}  // namespace qlt
