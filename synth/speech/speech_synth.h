// Formant speech synthesizer: makes channel 16 speak or sing the module's texts, steered by
// that channel's notes and controllers 4 and 5.
//
// A bank of seven two-pole resonators whose settings follow a phoneme text. It has no
// oscillator of its own: its voiced excitation is the left side of channel 16's voice mix, so
// the words sound at the pitch and with the timbre of the notes played there; a noise source
// supplies breath and hiss. The text is read in steps of `speed` synthesizer blocks; each
// phoneme plays one to four frames of the frame table, and the resonators glide from one frame
// to the next. At the end of the text reading starts again from its beginning.
//
// Text notation: phoneme names (letter case ignored; tried in the order of speech_tables.h,
// where the longer names come before the single letters), each optionally preceded by a
// decimal duration factor ("2ah" lasts twice as long as "ah"). "!" waits for a note-on on
// channel 16, "_" for a note-off. Any other character (a space, say) is a pause of one
// character.
#pragma once

#include <cstdint>

#include "synth/speech/speech_tables.h"

namespace qlt {

// One two-pole resonator's state: its last two outputs. Its coefficients (q0, q1, q2) live in
// a coefficient set; one step with input x is y = q0 x + q1 y1 + q2 y2.
struct SpeechResonator {
  float y1, y2;
};

struct SpeechSynth {
  static constexpr int kTextCount = 64;
  static constexpr int kResonators = 7;
  // A coefficient set: the triples (q0, q1, q2) of resonators 0 … 6, then four linear levels.
  static constexpr int kCoefficients = 3 * kResonators + 4;
  static constexpr int kVoiceLevel = 3 * kResonators;  // 21
  static constexpr int kAspirationLevel = kVoiceLevel + 1;
  static constexpr int kFricationLevel = kVoiceLevel + 2;
  static constexpr int kBypassLevel = kVoiceLevel + 3;

  float current[kCoefficients];  // the set in use, ramped sample by sample
  float target[kCoefficients];   // the set to be reached at the end of the current block
  // Resonator k runs on triple k of `current`: 0 nasal, 1 … 3 formants 1 … 3, 4 … 6 the
  // fixed 3200, 4000 and 6000 Hz resonators.
  SpeechResonator resonators[kResonators];
  float prevSource;  // the voiced excitation of the previous sample

  const uint8_t* texts[kTextCount];  // zero-terminated texts, not owned; null where absent
  float formantScale;                // factor on every resonator frequency, 0.7071 … 1.4063
  uint32_t speed;                    // blocks per step, 0 … 64 (0 is taken as 1)
  uint32_t noiseSeed;                // the noise generator's random state
  float noiseState;                  // and its low-pass state
  int32_t tickCount;                 // blocks left in the current step
  int32_t slot;              // place 0 … 3 in the current phoneme's frame list (more: used up)
  int32_t stepsLeft;         // steps left in the current frame after the current one
  int32_t phoneme;           // the current phoneme, 0 … 51
  int32_t durationFactor;    // the duration factor read from the text for the current phoneme
  float stepScale;           // 1 ÷ (blocks in the current frame)
  const uint8_t* textStart;  // the active text; null: no text
  const uint8_t* textPos;    // reading position in it; null: no text, reading stands still
  int32_t prevFrame;         // the frame being left, 0 … 68
  int32_t curFrame;          // the frame being approached, 0 … 68
  bool waitNoteOn;           // reading waits for a note-on on channel 16 (after "!")
  bool waitNoteOff;          // reading waits for a note-off (after "_")
  float hp1, hp2;            // states of the two output high-pass stages
  SpeechResonator outResonator;  // the output stage's resonator, on `outCoefficients`

  // Set once at initialisation.
  float twoPiOverRate;       // 2π ÷ sample rate: radians per sample of 1 Hz
  float minusPiOverRate;     // −π ÷ sample rate
  float outCoefficients[3];  // the output resonator: 12000 Hz, bandwidth 4000 Hz, gain 2
  float frameTable[kSpeechFrames][kSpeechFrameParameters];  // the expanded frame table
};

// Stores the rate constants for `sampleRate` (Hz). Called before `init`, with the
// synthesizer's sample rate.
void set(SpeechSynth& speech, uint32_t sampleRate);
// Expands the frame table, sets the pause frame, speed 3, formant scale 1 and text 0 (or
// the empty text), and the output resonator. Expects a record cleared to zero before (the
// texts are kept).
void init(SpeechSynth& speech);
// Sets both coefficient sets to the pause frame at once and makes the next frame advance
// read the text. Resonator outputs, noise, countdowns and waits are left as they are.
void reset(SpeechSynth& speech);
// Keeps the first 64 entries of `table` (references, not copies) and makes text 0 active
// as it is: a null text 0 leaves the speech without text until controller 4 selects one.
void setTexts(SpeechSynth& speech, const uint8_t* const* table);
// Steps the active text by one synthesizer block and sets the coefficients the next
// `render` ramps to.
void tick(SpeechSynth& speech);
// Replaces channel 16's block (stereo, `frames` frames) in place: its left side excites
// the resonators, the result goes to both sides.
void render(SpeechSynth& speech, float* channelBuffer, uint32_t frames);
// A note-on on channel 16 releases a wait for one.
void noteOn(SpeechSynth& speech);
// A note-off (or all notes off) on channel 16 releases a wait for one.
void noteOff(SpeechSynth& speech);
// Controllers 1 … 7 of channel 16, value 0 … 127. Controller 4 below 63 selects that text
// (read from its start, the pause frame at once), from 63 on sets the speed (value − 63);
// controller 5 scales the formants by 2^((value − 64) ÷ 128).
void control(SpeechSynth& speech, uint32_t controller, uint32_t value);

}  // namespace qlt
