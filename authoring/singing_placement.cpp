#include "authoring/singing_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "player/module_format.h"
#include "synth/constants.h"

namespace qlt::authoring {

namespace {

// The speech synthesizer reads its text once per block of this many frames.
constexpr double kSpeechBlockFrames = 128.0;
constexpr double kBlocksPerSecond = kOutputSampleRate / kSpeechBlockFrames;
// The longest single text: the speech block holds its count, one offset, the text and its
// terminating zero.
constexpr size_t kMaxSpeechText = static_cast<size_t>(kMaxSpeechSize) - 4 - 4 - 1;

// The instants (distinct ticks) at which a channel presses a key.
std::vector<int64_t> pressTicks(const std::vector<NoteItem>& notes) {
  std::vector<int64_t> ticks;
  for (const NoteItem& n : notes) {
    if (n.velocity > 0 && (ticks.empty() || ticks.back() != n.at.tick)) ticks.push_back(n.at.tick);
  }
  return ticks;
}

// The channel whose notes the lyrics belong to: the one with the most presses at the ticks of
// lyric events; on a tie the one with notes in the track that carries the lyrics, then the
// lowest. MIDI channel 10 (drums) only when no other channel plays.
int melodyChannel(const SourceChannel* channels, const std::vector<TextItem>& lyrics,
                  size_t lyricTrack) {
  int best = -1;
  std::array<int64_t, 3> bestScore{};
  for (int pass = 0; pass < 2 && best < 0; ++pass) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
      if (!channels[ch].hasNotes() || (pass == 0) == (ch == kPercussionChannel)) continue;
      const std::vector<int64_t> presses = pressTicks(channels[ch].notes);
      if (presses.empty()) continue;
      int64_t matches = 0;
      for (const TextItem& l : lyrics) {
        matches += std::binary_search(presses.begin(), presses.end(), l.at.tick) ? 1 : 0;
      }
      const std::array<int64_t, 3> score = {
          matches, static_cast<int64_t>(channels[ch].noteTracks.count(lyricTrack)),
          static_cast<int64_t>(presses.size())};
      if (best < 0 || score > bestScore) {
        best = ch;
        bestScore = score;
      }
    }
  }
  return best;
}

// The seconds from tick 0 to each of `ticks` (ascending), by the module's tempo map.
std::vector<double> secondsAt(const std::vector<int64_t>& ticks, const ModuleModel& model) {
  std::vector<double> out;
  double seconds = 0.0;
  int64_t tick = 0;
  double perTick = kDefaultTempo / (1e6 * model.timeDivision);
  size_t next = 0;  // the next tempo event
  for (const int64_t t : ticks) {
    while (next < model.tempo.size() && model.tempo[next].tick <= t) {
      seconds += (model.tempo[next].tick - tick) * perTick;
      tick = model.tempo[next].tick;
      perTick = model.tempo[next].tempo / (1e6 * model.timeDivision);
      ++next;
    }
    out.push_back(seconds + (t - tick) * perTick);
  }
  return out;
}

// The note-on instants a melody's presses make for the speech synthesizer, and for each the
// synthesizer blocks (128 frames at 44100 Hz) until the next one. A press less than three
// blocks after the previous instant (a grace note, a chord played unevenly) is no instant of
// its own: the text could not reach its wait in time.
std::vector<int64_t> noteInstants(const std::vector<int64_t>& presses, const ModuleModel& model,
                                  std::vector<double>& room) {
  const std::vector<double> seconds = secondsAt(presses, model);
  std::vector<int64_t> instants;
  std::vector<double> at;
  for (size_t i = 0; i < presses.size(); ++i) {
    if (!at.empty() && (seconds[i] - at.back()) * kBlocksPerSecond < 3.0) continue;
    instants.push_back(presses[i]);
    at.push_back(seconds[i]);
  }
  room.clear();
  for (size_t i = 0; i < at.size(); ++i) {
    room.push_back(i + 1 < at.size() ? (at[i + 1] - at[i]) * kBlocksPerSecond : 1e18);
  }
  return instants;
}

// Controller 4 events of channel 16 that set the speech synthesizer's reading speed (value
// 63 + blocks per step) where it changes from one instant to the next, starting from the
// synthesizer's own 3. A tick's controllers reach the synthesizer before its notes, so the
// speed holds from the note-on that releases the instant's wait.
std::vector<ChannelEvent> speedControllers(const std::vector<int>& speeds,
                                           const std::vector<int64_t>& instants) {
  std::vector<ChannelEvent> out;
  int current = kSlowestSpeechSpeed;
  for (size_t i = 0; i < speeds.size(); ++i) {
    if (speeds[i] == current) continue;
    current = speeds[i];
    out.push_back({instants[i], {static_cast<uint8_t>(63 + current), 0}});
  }
  return out;
}

// For each syllable the press it is sung on: the nearest one (the later on a tie), never an
// earlier one than the previous syllable's.
std::vector<size_t> syllablePresses(const std::vector<TextItem>& lyrics,
                                    const std::vector<int64_t>& presses) {
  std::vector<size_t> out;
  size_t floor = 0;
  for (const TextItem& l : lyrics) {
    const auto it = std::lower_bound(presses.begin(), presses.end(), l.at.tick);
    size_t k = static_cast<size_t>(it - presses.begin());
    if (k == presses.size()) {
      k = presses.size() - 1;
    } else if (k > 0 && l.at.tick - presses[k - 1] < presses[k] - l.at.tick) {
      --k;
    }
    floor = std::max(floor, k);
    out.push_back(floor);
  }
  return out;
}

}  // namespace

SingingPlacement placeSinging(const SourceChannel (&channels)[kChannelCount], bool channel16Moved,
                              const std::vector<TextItem>& lyrics, size_t lyricTrack,
                              WordJoins joins, const ModuleModel& model) {
  SingingPlacement placement;
  if (lyrics.empty()) return placement;
  int melody = -1;
  if (channels[kSpeechChannel].hasNotes() && !channel16Moved) {
    melody = kSpeechChannel;
    placement.singsOwnNotes = true;
  } else {
    melody = melodyChannel(channels, lyrics, lyricTrack);
  }
  if (melody < 0) return SingingPlacement{};
  std::vector<double> room;
  const std::vector<int64_t> presses =
      noteInstants(pressTicks(channels[melody].notes), model, room);
  std::vector<std::string> syllables;
  for (const TextItem& l : lyrics) syllables.push_back(l.text);
  const auto phonemes = syllablePhonemes(syllables, joins);
  const bool anything =
      std::any_of(phonemes.begin(), phonemes.end(), [](const auto& p) { return !p.empty(); });
  if (!anything || presses.empty()) return SingingPlacement{};
  SungText sungText = singingText(phonemes, syllablePresses(lyrics, presses), room,
                                  presses.front() == 0, kMaxSpeechText);
  if (sungText.sung == 0) return SingingPlacement{};
  placement.melody = melody;
  placement.sung = sungText.sung;
  placement.text = std::move(sungText.text);
  placement.speedChanges = speedControllers(sungText.speeds, presses);
  return placement;
}

}  // namespace qlt::authoring
