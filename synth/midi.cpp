#include "synth/midi.h"

#include <cstddef>

#include "synth/fp_mode.h"
#include "synth/patch.h"
#include "synth/synth.h"

namespace qlt {

namespace {

constexpr int kSpeechChannel = 15;
constexpr int kNoVoice = -1;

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
  if (channel == kSpeechChannel) SpeechSynth::noteOff(synth.speech);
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
  if (channel == kSpeechChannel) SpeechSynth::noteOn(synth.speech);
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
  if (controller >= 1 && controller <= 7) {
    synth.channelState[channel][controller] = value;
    if (channel == kSpeechChannel) SpeechSynth::control(synth.speech, controller, value);
  } else if (controller == 120) {
    // All sound off: the channel's voices are silenced and freed at once.
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] != channel) continue;
      const uint32_t seed1 = Synth::nextSeed(synth);
      init(synth.voices[v], seed1, Synth::nextSeed(synth));
      synth.voiceChannel[v] = -1;
    }
  } else if (controller >= 123 && controller <= 127) {
    // All notes off: the channel's voices ring out through their release.
    if (channel == kSpeechChannel) SpeechSynth::noteOff(synth.speech);
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == channel) qlt::noteOff(synth.voices[v]);
    }
  }
}

void programChange(Synth& synth, int channel, uint8_t program) {
  if (program != synth.channelState[channel][0]) {
    synth.channelState[channel][0] = program;
    // The channel's voices fall silent from the next block, without a release.
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == channel) synth.voiceChannel[v] = -1;
    }
  }
  // Controller 7 survives a program change; the others start again from 0.
  for (int ctl = 1; ctl <= 6; ++ctl) synth.channelState[channel][ctl] = 0;
}

// Messages are status bytes (kind in the high nibble, channel in the low one) followed by data
// bytes, with running status: data bytes after a complete message form another message of the
// same kind. Data bytes are taken by count, whatever their value, so a byte with bit 7 set in
// a data position is consumed as data. The running status lives in the instance and carries
// over from one call to the next.
//
// A block ends at a 0xFD in a status position. Because 0xFD is also a valid data byte, the
// caller passes the block's length as well: a message that would run past it ends the block,
// so a block cut short never leads the parser past its end.
void Synth::processMessages(Synth& synth, const uint8_t* messages, uint32_t length) {
  FpModeGuard fpMode;
  const uint8_t* p = messages;
  const uint8_t* const end = messages + length;
  for (;;) {
    if (p >= end) return;
    const uint8_t byte = *p;
    if (byte & 0x80) {
      if (byte == 0xFD) return;
      synth.runningStatus = byte;
      ++p;
    }
    if (!(synth.runningStatus & 0x80)) return;  // no status since initialise or a reset
    const int channel = synth.runningStatus & 0x0F;
    const uint32_t kind = synth.runningStatus >> 4;
    const std::ptrdiff_t dataBytes = kind == 0xC || kind == 0xD ? 1 : kind < 0xF ? 2 : 0;
    if (end - p < dataBytes) return;
    switch (kind) {
      case 0x8:
        noteOff(synth, channel, p[0]);
        p += 2;
        break;
      case 0x9:
        if (p[1] == 0) {
          noteOff(synth, channel, p[0]);
        } else {
          noteOn(synth, channel, p[0], p[1]);
        }
        p += 2;
        break;
      case 0xA:  // polyphonic key pressure: ignored
      case 0xE:  // pitch bend: ignored
        p += 2;
        break;
      case 0xB:
        controlChange(synth, channel, p[0], p[1]);
        p += 2;
        break;
      case 0xC:
        programChange(synth, channel, p[0] & 0x7F);
        p += 1;
        break;
      case 0xD:  // channel pressure: ignored
        p += 1;
        break;
      default:  // 0xF0..0xFF
        if (synth.runningStatus == 0xFF) {
          // System reset: back to the state right after initialise, running status included,
          // so any data bytes that follow end the block.
          initialise(synth, synth.patchBank, synth.patchBankSize, synth.sampleRate);
        } else {
          // Other system messages carry no data the engine uses. Data bytes after one are
          // skipped up to the next status byte; taking them as further system messages would
          // never move past them.
          while (p < end && !(*p & 0x80)) ++p;
        }
        break;
    }
  }
}

}  // namespace qlt
