/*
 * Finds the patch of a channel's program in the patch bank and rebuilds voice and channel
 * parameter arrays from its bytes. `findPatch` first checks that the map entry, the patch header
 * and all its modulation entries lie inside the bank, so the readers below never bound-check
 * again. Both refresh functions start from the raw patch bytes and add each modulation entry in
 * order through `modulate`, clamping after every entry. Sources come from `modulationSource`, and
 * the result goes to `set` with the synth's rates.
 */
#include "synth/patch.h"

#include <span>

#include "synth/little_endian.h"
#include "synth/parameter_layout.h"
#include "synth/synth.h"

namespace qlt {

namespace {

// One modulation entry of a patch: three bytes in this order.
struct ModulationEntry {
  uint8_t source;       // ModSource; every value from 12 on is the note
  uint8_t amount;       // 64 = none
  uint8_t destination;  // a parameter number
};

ModulationEntry readEntry(const uint8_t* entry) { return {entry[0], entry[1], entry[2]}; }

// Adds one modulation entry's contribution and holds the result within 0 … 128 at once, so
// that a later entry on the same parameter starts from the held value.
void modulate(float& parameter, float sourceValue, uint8_t amount) {
  // The amount is centred on 64 and scaled by 1/64. For example, amount 96 with source 10 adds 10
  // × 32 × 0.015625 = 5, amount 64 adds nothing, and amount 0 subtracts the full source value.
  float value = parameter + sourceValue * (static_cast<float>(amount) - 64.0f) * 0.015625f;
  if (value < 0.0f) value = 0.0f;
  if (value > 128.0f) value = 128.0f;
  parameter = value;
}

}  // namespace

const uint8_t* findPatch(const Synth& synth, int channel) {
  const uint64_t program = synth.channelState[channel][ChannelState::kProgram];
  const uint64_t size = synth.patchBankSize;
  // The map entry for a program is the 4 bytes at offset 4 × program, so that much of the bank
  // must exist before it is read.
  if (synth.patchBank == nullptr || 4 * program + 4 > size) return nullptr;
  const uint64_t offset = readU32(synth.patchBank + 4 * program);
  // The bytes up to the first modulation entry must fit before the count byte is read from the
  // patch.
  if (offset + PatchLayout::kModulationEntries > size) return nullptr;
  const uint8_t* patch = synth.patchBank + offset;
  const uint64_t entryBytes =
      PatchLayout::kModulationEntrySize * uint64_t{patch[PatchLayout::kModulationCount]};
  // Every entry must also fit, so the loops in the refresh functions read only inside the bank.
  if (offset + PatchLayout::kModulationEntries + entryBytes > size) return nullptr;
  return patch;
}

uint32_t patchPolyphony(const Synth& synth, int channel) {
  const uint8_t* patch = findPatch(synth, channel);
  // A program with no valid patch gets polyphony 0.
  return patch ? patch[PatchLayout::kPolyphony] : 0;
}

float modulationSource(const SynthVoice& voice, const uint8_t* controllers, uint8_t source) {
  switch (source) {
    case static_cast<uint8_t>(ModSource::Velocity):
      return voice.velocity;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      // The source byte indexes the channel's controller bytes directly, so controllers 1 … 7 are
      // read.
      return static_cast<float>(controllers[source]);
    case static_cast<uint8_t>(ModSource::Env1):
      return voice.env1.output;
    case static_cast<uint8_t>(ModSource::Env2):
      return voice.env2.output;
    case static_cast<uint8_t>(ModSource::Lfo1):
      return voice.lfo1.output;
    case static_cast<uint8_t>(ModSource::Lfo2):
      return voice.lfo2.output;
    default:  // the note, without transpose: 0 at note 48, 24 at note 60
      return static_cast<float>((voice.note - 48) * 2);
  }
}

void refreshVoiceParameters(Synth& synth, int voice) {
  const int channel = synth.voiceChannel[voice];
  // A negative channel marks a free voice; its parameters and state are left untouched.
  if (channel < 0) return;
  const std::span<float, VoiceParams::kCount> params = synth.voiceParameters[voice];
  const uint8_t* patch = findPatch(synth, channel);
  if (patch == nullptr) {
    for (int i = 0; i < VoiceParams::kCount; ++i) params[i] = 0.0f;
  } else {
    // Parameter number i is byte i of the patch.
    for (int i = 0; i < VoiceParams::kCount; ++i) params[i] = static_cast<float>(patch[i]);
    const SynthVoice& source = synth.voices[voice];
    const uint8_t* entry = patch + PatchLayout::kModulationEntries;
    const uint32_t count = patch[PatchLayout::kModulationCount];
    for (uint32_t m = 0; m < count; ++m, entry += PatchLayout::kModulationEntrySize) {
      const ModulationEntry e = readEntry(entry);
      // Destinations at or above the voice range are skipped here; `refreshChannelParameters`
      // handles the channel range.
      if (e.destination >= VoiceParams::kCount) continue;
      modulate(params[e.destination],
               modulationSource(source, synth.channelState[channel], e.source), e.amount);
    }
  }
  set(synth.voices[voice], params, synth.rates);
}

void refreshChannelParameters(Synth& synth, int channel) {
  const std::span<float, ChannelParams::kCount> params = synth.channelParameters[channel];
  const uint8_t* patch = findPatch(synth, channel);
  if (patch == nullptr) {
    for (int j = 0; j < ChannelParams::kCount; ++j) params[j] = 0.0f;
  } else {
    for (int j = 0; j < ChannelParams::kCount; ++j) {
      params[j] = static_cast<float>(patch[PatchLayout::kFirstChannelParameter + j]);
    }
    // The per-voice sources come from the voice the channel allocated last, whatever has
    // become of it since.
    const SynthVoice& source = synth.voices[synth.lastVoice[channel]];
    const uint8_t* entry = patch + PatchLayout::kModulationEntries;
    const uint32_t count = patch[PatchLayout::kModulationCount];
    for (uint32_t m = 0; m < count; ++m, entry += PatchLayout::kModulationEntrySize) {
      const ModulationEntry e = readEntry(entry);
      // Only channel-range destinations count, shifted down: destination `kFirstChannelParameter`
      // + 2 lands on params[2].
      if (e.destination < PatchLayout::kFirstChannelParameter ||
          e.destination >= PatchLayout::kParameterCount)
        continue;
      modulate(params[e.destination - PatchLayout::kFirstChannelParameter],
               modulationSource(source, synth.channelState[channel], e.source), e.amount);
    }
  }
  set(synth.channels[channel], params, synth.rates);
}

}  // namespace qlt
