#include "synth/dsp/voice.h"

namespace qlt {

// The voice has no signal path yet: it holds its note and renders nothing.

void init(SynthVoice& voice) { voice = SynthVoice{0, 0, 0, 1}; }

void tickBlock(SynthVoice&, const float*) {}

bool isFinished(const SynthVoice& voice) { return voice.finished != 0; }

void render(SynthVoice&, const float*, float*, uint32_t) {}

}  // namespace qlt
