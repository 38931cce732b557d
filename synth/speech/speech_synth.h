// Formant speech synthesizer: makes channel 16 speak or sing the module's texts.
#pragma once

#include <cstdint>

namespace qlt {

struct SpeechSynth {
  static constexpr int kTextCount = 64;

  const uint8_t* texts[kTextCount];  // zero-terminated texts, not owned; null where absent
  const uint8_t* textPos;            // reading position in the current text; null: no text
  uint32_t sampleRate;

  static void setSampleRate(SpeechSynth& speech, uint32_t sampleRate);
  static void init(SpeechSynth& speech);
  // Keeps the first 64 entries of `table` (references, not copies) and makes text 0 current.
  static void setTexts(SpeechSynth& speech, const uint8_t* const* table);
  // Steps the current text by one synthesizer block.
  static void tick(SpeechSynth& speech);
  // Filters channel 16's block (stereo, `frames` frames) in place.
  static void render(SpeechSynth& speech, float* channelBuffer, uint32_t frames);
  static void noteOn(SpeechSynth& speech);
  static void noteOff(SpeechSynth& speech);
  static void control(SpeechSynth& speech, uint32_t controller, uint32_t value);
};

}  // namespace qlt
