// The speech synthesizer's constant data: the frame table, kept compactly as signed deltas,
// and the phoneme table that maps the letters of a text onto frames.
#pragma once

#include <cstdint>

namespace qlt {

// A frame is one set of target values for the formant bank. Frequencies and bandwidths in Hz;
// levels on a decibel-like scale (level v is the linear gain 2^((v − 70) ÷ 6): 70 is unity,
// −16 practically silent); durations in steps; transition shapes are exponents (see
// tick in speech_synth.h).
enum SpeechFrameParameter : int {
  kFreq1 = 0,        // frequency of formant 1
  kBw1 = 1,          // bandwidth of formant 1
  kFreq2 = 2,        // frequency of formant 2
  kBw2 = 3,          // bandwidth of formant 2
  kFreq3 = 4,        // frequency of formant 3
  kBw3 = 5,          // bandwidth of formant 3
  kNasalFreq = 6,    // frequency of the nasal resonator (its bandwidth is 100 Hz)
  kVoiceAmp = 7,     // level of the voiced excitation
  kAspAmp = 8,       // level of the noise added to the voiced excitation
  kFricAmp = 9,      // level of the noise added to the frication excitation
  kBypassAmp = 10,   // level of the frication excitation passed around the resonators
  kAmp1 = 11,        // level of formant 1
  kAmp2 = 12,        // level of formant 2
  kAmp3 = 13,        // level of formant 3
  kAmp4 = 14,        // level of the fixed 3200 Hz resonator
  kNasalAmp = 15,    // level of the nasal resonator
  kAmp56 = 16,       // level of the fixed 4000 Hz and 6000 Hz resonators
  kDuration = 17,    // length of the frame in steps, before the text's duration factor
  kTransShape = 18,  // how the frame is approached from the one before
};

inline constexpr int kSpeechFrameParameters = 19;
inline constexpr int kSpeechFrames = 69;
inline constexpr int kSpeechFrameDeltaCount = kSpeechFrames * kSpeechFrameParameters;  // 1311

// The pause frame: no voice, no noise, every formant at level −16.
inline constexpr int kPauseFrame = 18;

// The frame table, column by column (the 69 frames of parameter 0, then those of parameter 1,
// and so on). One running sum goes through all the deltas without restarting at a new column;
// the value of a frame's parameter is that sum at its place times the column's multiplier.
extern const int8_t kSpeechFrameDeltas[kSpeechFrameDeltaCount];
inline constexpr int kSpeechColumnMultipliers[kSpeechFrameParameters] = {
    10, 10, 20, 10, 20, 10, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// A phoneme: its name (one to three lower-case letters, zero-terminated) and up to four frames
// played one after the other, −1 marking an empty place.
struct SpeechPhoneme {
  char name[4];
  int8_t frames[4];
};

inline constexpr int kSpeechPhonemes = 52;
// The last entry stands for any character that starts no name: it plays the pause frame.
inline constexpr int kPausePhoneme = 51;
// Searched in table order, so a longer name that shares its first letter with a shorter one
// ("ng" and "n", "th" and "t", "sil" and "s") comes first.
extern const SpeechPhoneme kSpeechPhonemeTable[kSpeechPhonemes];

}  // namespace qlt
