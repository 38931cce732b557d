#include "synth/speech/speech_synth.h"

#include "synth/dsp/math.h"

namespace qlt {

namespace {
// What an absent text reads as.
constexpr uint8_t kEmptyText[1] = {0};
}  // namespace

void SpeechSynth::setSampleRate(SpeechSynth& speech, uint32_t sampleRate) {
  speech.sampleRate = sampleRate;
}

void SpeechSynth::init(SpeechSynth& speech) {
  for (auto& text : speech.texts) text = nullptr;
  speech.textStart = nullptr;
  speech.textPos = nullptr;
  speech.speed = 3;
  speech.formantScale = 1.0f;
}

void SpeechSynth::setTexts(SpeechSynth& speech, const uint8_t* const* table) {
  for (int i = 0; i < kTextCount; ++i) speech.texts[i] = table ? table[i] : nullptr;
  speech.textStart = speech.texts[0];
  speech.textPos = speech.texts[0];
}

// The formant path is not built yet: the speech synthesizer follows its controls and is
// silent.
void SpeechSynth::tick(SpeechSynth&) {}
void SpeechSynth::render(SpeechSynth&, float*, uint32_t) {}

void SpeechSynth::noteOn(SpeechSynth& speech) { speech.waitNoteOn = 0; }

void SpeechSynth::noteOff(SpeechSynth& speech) { speech.waitNoteOff = 0; }

void SpeechSynth::control(SpeechSynth& speech, uint32_t controller, uint32_t value) {
  if (controller == 4) {
    if (value < 63) {
      const uint8_t* text = value < kTextCount && speech.texts[value] ? speech.texts[value]
                                                                       : kEmptyText;
      speech.textStart = text;
      speech.textPos = text;
    } else {
      speech.speed = value - 63;
    }
  } else if (controller == 5) {
    speech.formantScale = exp2((static_cast<float>(value) - 64.0f) / 128.0f);
  }
}

}  // namespace qlt
