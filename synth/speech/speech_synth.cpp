#include "synth/speech/speech_synth.h"

namespace qlt {

void SpeechSynth::setSampleRate(SpeechSynth& speech, uint32_t sampleRate) {
  speech.sampleRate = sampleRate;
}

void SpeechSynth::init(SpeechSynth& speech) {
  for (auto& text : speech.texts) text = nullptr;
  speech.textPos = nullptr;
}

void SpeechSynth::setTexts(SpeechSynth& speech, const uint8_t* const* table) {
  for (int i = 0; i < kTextCount; ++i) speech.texts[i] = table ? table[i] : nullptr;
  speech.textPos = speech.texts[0];
}

// The formant path is not built yet: the speech synthesizer keeps its texts and is silent.
void SpeechSynth::tick(SpeechSynth&) {}
void SpeechSynth::render(SpeechSynth&, float*, uint32_t) {}
void SpeechSynth::noteOn(SpeechSynth&) {}
void SpeechSynth::noteOff(SpeechSynth&) {}
void SpeechSynth::control(SpeechSynth&, uint32_t, uint32_t) {}

}  // namespace qlt
