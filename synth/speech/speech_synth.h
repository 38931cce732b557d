// Formant speech synthesizer: makes channel 16 speak or sing the module's texts, steered by
// that channel's notes and controllers 4 and 5.
#pragma once

#include <cstdint>

namespace qlt {

struct SpeechSynth {
  static constexpr int kTextCount = 64;

  const uint8_t* texts[kTextCount];  // zero-terminated texts, not owned; null where absent
  const uint8_t* textStart;          // the active text; null: no text
  const uint8_t* textPos;            // reading position in it
  uint32_t sampleRate;
  uint32_t waitNoteOn;   // nonzero: reading waits for a note-on on channel 16 (after "!")
  uint32_t waitNoteOff;  // nonzero: reading waits for a note-off (after "_")
  uint32_t speed;        // speaking speed, set by controller 4 values from 63 on
  float formantScale;    // factor on every formant frequency, set by controller 5

  static void setSampleRate(SpeechSynth& speech, uint32_t sampleRate);
  static void init(SpeechSynth& speech);
  // Keeps the first 64 entries of `table` (references, not copies) and makes text 0 active.
  static void setTexts(SpeechSynth& speech, const uint8_t* const* table);
  // Steps the active text by one synthesizer block.
  static void tick(SpeechSynth& speech);
  // Filters channel 16's block (stereo, `frames` frames) in place.
  static void render(SpeechSynth& speech, float* channelBuffer, uint32_t frames);
  // A note-on on channel 16 releases a wait for one.
  static void noteOn(SpeechSynth& speech);
  // A note-off (or all notes off) on channel 16 releases a wait for one.
  static void noteOff(SpeechSynth& speech);
  // Controllers 1 … 7 of channel 16, value 0 … 127. Controller 4 below 63 selects that text,
  // from 63 on sets the speed (value − 63); controller 5 scales the formants by
  // 2^((value − 64) ÷ 128).
  static void control(SpeechSynth& speech, uint32_t controller, uint32_t value);
};

}  // namespace qlt
