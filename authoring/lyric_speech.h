// Turning the lyric syllables of a song into the phoneme text that channel 16 sings: the
// syllables' phonemes (lyric_spelling.h) laid out around the note-on waits (`!`) that keep each
// syllable on its note.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/lyric_spelling.h"

namespace qlt::authoring {

// Whether a phoneme is a vowel: the part of a syllable that is held while its note sounds.
bool isVowelPhoneme(std::string_view name);

// Appends phoneme names to a speech text so that the synthesizer reads them back as the same
// names: it matches names in a fixed table order, not by length, so "n" followed by "g" would
// read as "ng"; such a name gets the duration "1" (which changes nothing) in front of it.
class PhonemeWriter {
 public:
  explicit PhonemeWriter(std::string& text) : text_(text) {}
  void phoneme(std::string_view name);
  // A wait mark, '!' (for a note-on) or '_' (for a note-off).
  void mark(char c);

 private:
  std::string& text_;
  std::string_view previous_;
};

// How long the speech synthesizer takes to read a phoneme, in steps (each `speed` blocks of
// 128 frames long; 3 blocks, about 8.7 ms, unless controller 4 changes it).
int phonemeSteps(std::string_view name);

// The speed at which the speech synthesizer reads: blocks per step, 1 … 3.
inline constexpr int kSlowestSpeechSpeed = 3;

struct SungText {
  std::string text;
  std::vector<int> speeds;  // for each note-on instant the text holds: its reading speed
  size_t sung = 0;          // syllables the text holds
};

// The speech text that sings `phonemes` (one list per syllable) on a melody of note-on
// instants; `pressOf[i]` (non-decreasing) is the instant syllable i starts on, and `room[p]`
// the number of synthesizer blocks between instant p and the next (any large value for the
// last).
//
// Each instant p releases one '!': it starts the syllables that belong to it, and the
// consonants that close the previous sung syllable, so that a syllable's vowel is what is held
// while its note lasts. An instant without a syllable releases nothing new (the vowel goes on:
// a melisma). The last syllable's closing consonants wait for a note-off ('_'), and a final '!'
// keeps the text from starting over once the melody is done.
//
// A note-on that comes while the text is still being read releases nothing, and every later
// syllable would then come one note late; so what an instant reads must end within its room:
// it is read at speed 3 when that fits, else faster (2 or 1 blocks a step), and if even that
// is too slow its first phonemes are left out.
//
// `firstAtStart`: the first instant is at tick 0. Its note-on reaches the synthesizer before
// the text is read at all, so the text must not wait for it.
// The text ends after the last instant that fits in `maxBytes`.
SungText singingText(const std::vector<std::vector<std::string_view>>& phonemes,
                     const std::vector<size_t>& pressOf, const std::vector<double>& room,
                     bool firstAtStart, size_t maxBytes);

}  // namespace qlt::authoring
