#include "authoring/lyric_speech.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "synth/speech/speech_tables.h"

namespace qlt::authoring {

namespace {

constexpr std::string_view kVowelPhonemes[] = {"ih", "eh", "ae", "ah", "oh", "uh", "ax",
                                               "iy", "er", "aa", "ao", "uw", "ey", "ay",
                                               "oy", "aw", "ow", "ia", "ea", "ua", "ix"};

// The length of the phoneme name the speech synthesizer reads at the start of `text`: names
// are tried in table order; a character that starts none is read alone.
size_t nameLengthAt(std::string_view text) {
  for (int k = 0; k < kPausePhoneme; ++k) {
    const std::string_view name(kSpeechPhonemeTable[k].name);
    if (text.substr(0, name.size()) == name) return name.size();
  }
  return 1;
}

}  // namespace

bool isVowelPhoneme(std::string_view name) {
  return std::find(std::begin(kVowelPhonemes), std::end(kVowelPhonemes), name) !=
         std::end(kVowelPhonemes);
}

void PhonemeWriter::phoneme(std::string_view name) {
  if (!previous_.empty()) {
    std::string probe(previous_);
    probe += name;
    if (nameLengthAt(probe) != previous_.size()) text_ += '1';
  }
  text_ += name;
  previous_ = name;
}

void PhonemeWriter::mark(char c) {
  text_ += c;
  previous_ = {};
}

int phonemeSteps(std::string_view name) {
  // The frames' durations: column kDuration of the frame table, whose deltas run through all
  // columns in one sum (multiplier 1 for this column).
  static const std::array<int, kSpeechFrames> durations = [] {
    std::array<int, kSpeechFrames> out{};
    int sum = 0;
    for (int i = 0; i < kSpeechFrameDeltaCount; ++i) {
      sum += kSpeechFrameDeltas[i];
      if (i / kSpeechFrames == kDuration) out[i % kSpeechFrames] = sum;
    }
    return out;
  }();
  int phoneme = kPausePhoneme;
  for (int k = 0; k < kPausePhoneme; ++k) {
    if (name == kSpeechPhonemeTable[k].name) phoneme = k;
  }
  int steps = 0;
  for (const int8_t frame : kSpeechPhonemeTable[phoneme].frames) {
    if (frame >= 0) steps += std::max(1, durations[frame]);
  }
  return steps;
}

SungText singingText(const std::vector<std::vector<std::string_view>>& phonemes,
                     const std::vector<size_t>& pressOf, const std::vector<double>& room,
                     bool firstAtStart, size_t maxBytes) {
  SungText out;
  const size_t presses = room.size();
  if (presses == 0) return out;
  if (!firstAtStart) out.text += '!';
  std::vector<std::string_view> pendingCoda;
  size_t s = 0;
  for (size_t p = 0; p < presses; ++p) {
    // What this instant reads: the previous syllable's closing consonants, then its syllables,
    // the last one up to its last vowel.
    std::vector<std::string_view> segment;
    const size_t first = s;
    while (s < phonemes.size() && pressOf[s] == p) ++s;
    if (s > first) {
      segment = pendingCoda;
      pendingCoda.clear();
      for (size_t k = first; k < s; ++k) {
        const std::vector<std::string_view>& names = phonemes[k];
        size_t split = names.size();
        if (k + 1 == s) {
          for (size_t j = names.size(); j > 0; --j) {
            if (isVowelPhoneme(names[j - 1])) {
              split = j;
              break;
            }
          }
        }
        segment.insert(segment.end(), names.begin(), names.begin() + static_cast<ptrdiff_t>(split));
        pendingCoda.assign(names.begin() + static_cast<ptrdiff_t>(split), names.end());
      }
    }
    // Reading takes speed × steps blocks, one more to reach the next '!', and the note-on may
    // come up to a block before the block that reads.
    int64_t steps = 0;
    for (std::string_view name : segment) steps += phonemeSteps(name);
    const auto blocks = [](int speed, int64_t count) {
      return static_cast<double>(speed) * static_cast<double>(count) + 2.0;
    };
    int speed = kSlowestSpeechSpeed;
    while (speed > 1 && blocks(speed, steps) > room[p]) --speed;
    // Even at the fastest speed too long: the first phonemes are left out.
    size_t skip = 0;
    while (skip < segment.size() && blocks(speed, steps) > room[p])
      steps -= phonemeSteps(segment[skip++]);
    segment.erase(segment.begin(), segment.begin() + static_cast<ptrdiff_t>(skip));

    std::string piece;
    PhonemeWriter writer(piece);
    if (p > 0) writer.mark('!');
    for (std::string_view name : segment) writer.phoneme(name);
    if (p + 1 == presses && !pendingCoda.empty()) {
      writer.mark('_');
      for (std::string_view name : pendingCoda) writer.phoneme(name);
    }
    if (out.text.size() + piece.size() + 1 > maxBytes) break;  // room for the final '!'
    out.text += piece;
    out.speeds.push_back(speed);
    out.sung = s;
  }
  out.text += '!';
  return out;
}

}  // namespace qlt::authoring
