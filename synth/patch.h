// The sound bank and the modulation matrix.
//
// A patch bank starts with a map of little-endian u32 offsets, one per program number,
// counted from the bank's start; each points at a patch laid out as `PatchLayout` says
// (synth/parameter_layout.h): voice and channel parameters, polyphony, modulation entries.
// Parameter number n is byte n of the patch; modulation destinations use these numbers, and
// destinations from `PatchLayout::kParameterCount` on have no effect.
//
// Every block, each sounding voice and every channel reload their parameters from the patch
// bytes and add the patch's modulation entries to them, so modulation never accumulates.
#pragma once

#include <cstdint>

namespace qlt {

struct Synth;
struct SynthVoice;

// Modulation sources; every source byte from 12 on is the note.
enum class ModSource : uint8_t {
  Velocity = 0,
  Controller1 = 1,  // … Controller7 = 7
  Env1 = 8,
  Env2 = 9,
  Lfo1 = 10,
  Lfo2 = 11,
  Note = 12,
};

// The patch of `channel`'s program, or null when the bank does not hold the program's map
// entry or the whole patch: such a program plays as the empty patch (every parameter 0,
// polyphony 0, no modulation).
const uint8_t* findPatch(const Synth& synth, int channel);

// The polyphony of `channel`'s patch.
uint32_t patchPolyphony(const Synth& synth, int channel);

// A source's value for a voice and its channel's controllers (`controllers[1 … 7]`).
float modulationSource(const SynthVoice& voice, const uint8_t* controllers, uint8_t source);

// Reloads voice `voice`'s 59 parameters from its channel's patch, adds the modulation and
// applies them to the voice. A free voice is left alone.
void refreshVoiceParameters(Synth& synth, int voice);

// Reloads channel `channel`'s 29 parameters from its patch, adds the modulation with the
// inputs of the voice the channel allocated last, and applies them to the channel's strip.
void refreshChannelParameters(Synth& synth, int channel);

}  // namespace qlt
