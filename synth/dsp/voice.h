// One synthesizer voice: the note it plays and the state of its signal units.
#pragma once

#include <cstdint>

namespace qlt {

struct SynthVoice {
  uint8_t note;      // note number of the last note-on
  uint8_t velocity;  // 1..127, velocity of the last note-on
  uint8_t gate;      // nonzero from note-on until note-off
  uint8_t finished;  // nonzero once the amplitude envelope has reached its off state
};

// Resets the voice to silence: gate closed, envelopes off.
void init(SynthVoice& voice);

// Steps the voice's envelopes and LFOs by one block.
void tickBlock(SynthVoice& voice, const float* parameters);

// True when the amplitude envelope is in its off state and the voice may be freed.
bool isFinished(const SynthVoice& voice);

// Renders one block of `frames` stereo frames and adds it into `channelBuffer`.
void render(SynthVoice& voice, const float* parameters, float* channelBuffer, uint32_t frames);

}  // namespace qlt
