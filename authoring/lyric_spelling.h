// Lyric syllables spelled as the speech synthesizer's phonemes: a simple letter-to-phoneme
// conversion of English spelling, word by word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qlt::authoring {

// A phoneme name of the speech synthesizer and the index of the letter of its word it comes
// from.
struct LetterPhoneme {
  std::string_view name;
  size_t letter = 0;
};

// The phonemes of one word, given as lower-case letters a … z only.
std::vector<LetterPhoneme> wordPhonemes(std::string_view letters);

// How a file marks the syllables that belong to one word.
enum class WordJoins {
  // Lyric events: a hyphen joins a syllable to the next ("Hap-" "py"); syllables without one
  // are words of their own ("la" "la").
  Hyphens,
  // Karaoke text events: a syllable continues the previous one's word unless a space or
  // another mark separates them ("Hap" "py" " birth" "day", "/Twin" "kle"); hyphens join too.
  Adjacency,
};

// The phonemes of each lyric syllable. Syllables are joined into words first, each word is
// converted as a whole, and its phonemes go back to the syllables their letters came from.
// Characters other than letters and apostrophes separate words and are not spoken.
std::vector<std::vector<std::string_view>> syllablePhonemes(
    const std::vector<std::string>& syllables, WordJoins joins);

}  // namespace qlt::authoring
