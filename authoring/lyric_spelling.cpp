#include "authoring/lyric_spelling.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qlt::authoring {

namespace {

bool isVowelLetter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Words that spelling rules get wrong and that songs use often, with their phonemes.
struct WordException {
  std::string_view word;
  std::string_view phonemes;  // names separated by spaces
};
constexpr WordException kExceptions[] = {
    {"a", "ax"},
    {"i", "ay"},
    {"the", "dh ax"},
    {"you", "y uw"},
    {"your", "y ao r"},
    {"to", "t uw"},
    {"do", "d uw"},
    {"of", "ax v"},
    {"love", "l ah v"},
    {"one", "w ah n"},
    {"once", "w ah n s"},
    {"was", "w oh z"},
    {"are", "aa r"},
    {"were", "w er"},
    {"have", "h ae v"},
    {"give", "g ih v"},
    {"live", "l ih v"},
    {"come", "k ah m"},
    {"some", "s ah m"},
    {"done", "d ah n"},
    {"gone", "g oh n"},
    {"said", "s eh d"},
    {"says", "s eh z"},
    {"been", "b ih n"},
    {"there", "dh ea r"},
    {"where", "w ea r"},
    {"their", "dh ea r"},
    {"they", "dh ey"},
    {"eye", "ay"},
    {"eyes", "ay z"},
    {"through", "th r uw"},
    {"though", "dh ow"},
    {"who", "h uw"},
    {"two", "t uw"},
    {"what", "w oh t"},
    {"heart", "h aa t"},
    {"because", "b ih k oh z"},
    {"friend", "f r eh n d"},
    {"any", "eh n iy"},
    {"many", "m eh n iy"},
    {"every", "eh v r iy"},
    {"only", "ow n l iy"},
    {"baby", "b ey b iy"},
    {"oh", "ow"},
    {"ooh", "uw"},
    {"la", "l aa"},
    {"da", "d aa"},
    {"na", "n aa"},
    {"with", "w ih dh"},
    {"night", "n ay t"},
    {"put", "p uh t"},
};

// Words whose "th" is voiced.
constexpr std::string_view kVoicedTh[] = {
    "this",   "that",    "these",    "those",   "them",    "then",   "than",
    "thee",   "thou",    "thy",      "thine",   "thus",    "other",  "mother",
    "father", "brother", "together", "weather", "whether", "either", "neither",
    "rather", "bathe",   "breathe",  "smooth",  "within",  "without"};

// Letter-to-phoneme rules, applied from left to right; each step reads one spelling unit.
class Speller {
 public:
  explicit Speller(std::string_view w) : w_(w), n_(w.size()) {}

  std::vector<LetterPhoneme> run() {
    for (const WordException& e : kExceptions) {
      if (e.word == w_) return exception(e.phonemes);
    }
    voicedTh_ = std::find(std::begin(kVoicedTh), std::end(kVoicedTh), w_) != std::end(kVoicedTh);
    while (i_ < n_) step();
    return out_;
  }

 private:
  // The exception's phonemes spread over the word's letters in proportion, so that a word
  // split into syllables hands each syllable its share.
  std::vector<LetterPhoneme> exception(std::string_view phonemes) {
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start < phonemes.size()) {
      size_t end = phonemes.find(' ', start);
      if (end == std::string_view::npos) end = phonemes.size();
      names.push_back(phonemes.substr(start, end - start));
      start = end + 1;
    }
    std::vector<LetterPhoneme> out;
    for (size_t k = 0; k < names.size(); ++k) out.push_back({names[k], k * n_ / names.size()});
    return out;
  }

  char at(size_t k) const { return k < n_ ? w_[k] : '\0'; }
  bool startsWith(std::string_view s) const { return w_.substr(i_, s.size()) == s; }
  bool vowelBefore(size_t k) const {
    for (size_t j = 0; j < k; ++j) {
      if (isVowelLetter(w_[j]) || (j > 0 && w_[j] == 'y')) return true;
    }
    return false;
  }
  void emit(std::string_view name) { out_.push_back({name, i_}); }
  void take(std::string_view name, size_t letters) {
    emit(name);
    i_ += letters;
  }
  // Two phonemes; the second belongs to the second letter when there is one ("nk", "qu").
  void take(std::string_view a, std::string_view b, size_t letters) {
    emit(a);
    out_.push_back({b, i_ + letters - 1});
    i_ += letters;
  }

  void step() {
    const char c = w_[i_];
    if (i_ == silentE_) {
      ++i_;
      return;
    }
    // A doubled consonant sounds once ("ll", "ss", "tt"); "cc" may sound twice ("accept").
    if (i_ > 0 && c == w_[i_ - 1] && !isVowelLetter(c) && c != 'c') {
      ++i_;
      return;
    }
    if (startsWith("tch")) return take("ch", 3);
    if (startsWith("eigh")) return take("ey", 4);
    if (startsWith("igh")) return take("ay", 3);
    if (startsWith("augh") || startsWith("ough")) return take("ao", 4);
    if (startsWith("dge")) return take("j", 3);
    if (i_ == 0 && startsWith("kn")) return take("n", 2);
    if (i_ == 0 && startsWith("wr")) return take("r", 2);
    if (startsWith("th")) return take(voicedTh_ ? "dh" : "th", 2);
    if (startsWith("sh")) return take("sh", 2);
    if (startsWith("ch")) return take("ch", 2);
    if (startsWith("ph")) return take("f", 2);
    if (startsWith("wh")) return take("w", 2);
    if (startsWith("ck")) return take("k", 2);
    if (startsWith("qu")) return take("k", "w", 2);
    if (startsWith("gh")) {
      if (i_ == 0) return take("g", 2);
      i_ += 2;  // silent, as in "though" or "bright"
      return;
    }
    if (startsWith("ng")) return take("ng", 2);
    if (startsWith("nk")) return take("ng", "k", 2);
    if (isVowelLetter(c)) return vowel(c);
    if (c == 'y') return letterY();
    consonant(c);
  }

  void vowel(char c) {
    const char next = at(i_ + 1);
    const bool last2 = i_ + 2 == n_;  // the pair ends the word
    if (startsWith("ee") || startsWith("ea")) return take("iy", 2);
    if (startsWith("ie")) return take(last2 ? "ay" : "iy", 2);
    if (startsWith("ei")) return take("ey", 2);
    if (startsWith("ey")) return take(last2 ? "iy" : "ey", 2);
    if (startsWith("ai") || startsWith("ay")) return take("ey", 2);
    if (startsWith("oa")) return take("ow", 2);
    if (startsWith("oo")) return take("uw", 2);
    if (startsWith("ou")) return take("aw", 2);
    if (startsWith("ow")) return take("ow", 2);
    if (startsWith("oi") || startsWith("oy")) return take("oy", 2);
    if (startsWith("au") || startsWith("aw")) return take("ao", 2);
    if (startsWith("ue") || startsWith("ew") || startsWith("ui") || startsWith("eu")) {
      return take("uw", 2);
    }
    // A vowel before an "r" that no vowel follows: "car", "for", "her", "bird", "turn".
    if (next == 'r' && !isVowelLetter(at(i_ + 2)) && at(i_ + 2) != 'r' && at(i_ + 2) != 'y') {
      if (c == 'a') return take("aa", "r", 2);
      if (c == 'o') return take("ao", "r", 2);
      return take("er", 2);
    }
    // A vowel, one consonant and a final "e" (or "es", "ed"): the vowel says its name and the
    // "e" is silent ("time", "home", "names").
    const char after = at(i_ + 1);
    if (after != '\0' && !isVowelLetter(after) && after != 'w' && after != 'x' && after != 'y' &&
        at(i_ + 2) == 'e' &&
        (i_ + 3 == n_ || (i_ + 4 == n_ && (at(i_ + 3) == 's' || at(i_ + 3) == 'd')))) {
      silentE_ = i_ + 2;
      static constexpr std::array<std::string_view, 5> kLong = {"ey", "iy", "ay", "ow", "uw"};
      return take(kLong[std::string_view("aeiou").find(c)], 1);
    }
    const bool last = i_ + 1 == n_;
    switch (c) {
      case 'a':
        return take(last ? "ax" : "ae", 1);
      case 'e':
        if (last) {
          if (vowelBefore(i_)) {
            ++i_;  // a final "e" after another vowel is silent
            return;
          }
          return take("iy", 1);  // "me", "be", "she"
        }
        return take("eh", 1);
      case 'i':
        return take("ih", 1);
      case 'o':
        return take(last ? "ow" : "oh", 1);
      default:
        return take("ah", 1);
    }
  }

  void letterY() {
    if (i_ == 0 || isVowelLetter(at(i_ + 1))) return take("y", 1);
    if (i_ + 1 == n_) return take(vowelBefore(i_) ? "iy" : "ay", 1);  // "happy", "my"
    take("ih", 1);
  }

  void consonant(char c) {
    const char next = at(i_ + 1);
    switch (c) {
      case 'c':
        return take(next == 'e' || next == 'i' || next == 'y' ? "s" : "k", 1);
      case 'g':
        return take(next == 'e' && i_ + 2 == n_ ? "j" : "g", 1);
      case 's': {
        const char prev = i_ > 0 ? w_[i_ - 1] : '\0';
        const bool voicedBefore =
            prev != '\0' && (isVowelLetter(prev) ||
                             std::string_view("bdglmnrvwy").find(prev) != std::string_view::npos);
        if (i_ + 1 == n_ && voicedBefore) return take("z", 1);
        if (i_ > 0 && isVowelLetter(prev) && isVowelLetter(next)) return take("z", 1);
        return take("s", 1);
      }
      case 'x':
        if (i_ == 0) return take("z", 1);
        return take("k", "s", 1);
      case 'h':
        if (i_ > 0 && isVowelLetter(w_[i_ - 1]) && !isVowelLetter(next)) {
          ++i_;  // "ah", "oh": the h only lengthens the vowel
          return;
        }
        return take("h", 1);
      case 'q':
        return take("k", 1);
      default: {
        // b d f j k l m n p r t v w z: the letter's own phoneme.
        static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
        const size_t k = kLetters.find(c);
        if (k == std::string_view::npos) {
          ++i_;
          return;
        }
        return take(kLetters.substr(k, 1), 1);
      }
    }
  }

  std::string_view w_;
  size_t n_;
  size_t i_ = 0;
  size_t silentE_ = std::string_view::npos;
  bool voicedTh_ = false;
  std::vector<LetterPhoneme> out_;
};

bool isWordCharacter(char c) { return isLetter(c) || c == '\''; }

}  // namespace

std::vector<LetterPhoneme> wordPhonemes(std::string_view letters) { return Speller(letters).run(); }

std::vector<std::vector<std::string_view>> syllablePhonemes(
    const std::vector<std::string>& syllables, WordJoins joins) {
  std::vector<std::vector<std::string_view>> result(syllables.size());
  std::string word;
  std::vector<size_t> owner;  // the syllable each letter of `word` comes from
  const auto flush = [&] {
    if (word.empty()) return;
    for (const LetterPhoneme& p : wordPhonemes(word)) result[owner[p.letter]].push_back(p.name);
    word.clear();
    owner.clear();
  };
  char previousLast = '\0';     // last character of the previous syllable that had any
  bool previousHyphen = false;  // it ended with a hyphen, maybe followed by spaces
  for (size_t s = 0; s < syllables.size(); ++s) {
    std::string_view text = syllables[s];
    if (text.empty()) continue;
    const bool glued = previousHyphen || text.front() == '-' ||
                       (joins == WordJoins::Adjacency && isWordCharacter(previousLast) &&
                        isWordCharacter(text.front()));
    if (!glued) flush();
    previousLast = text.back();
    // Hyphens at either end (and spaces after a final one) only join syllables.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    }
    previousHyphen = !text.empty() && text.back() == '-';
    while (!text.empty() && text.front() == '-') text.remove_prefix(1);
    while (!text.empty() && text.back() == '-') text.remove_suffix(1);
    for (const char c : text) {
      if (isLetter(c)) {
        word.push_back(lower(c));
        owner.push_back(s);
      } else if (c != '\'' && static_cast<unsigned char>(c) < 0x80) {
        flush();  // a space or a mark ends the word; bytes beyond ASCII are skipped
      }
    }
  }
  flush();
  return result;
}

}  // namespace qlt::authoring
