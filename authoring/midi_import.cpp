#include "authoring/midi_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "authoring/lyric_speech.h"
#include "authoring/module_json.h"
#include "authoring/parameter_names.h"

namespace qlt::tool {

namespace {

constexpr int64_t kMaxTick = 2147483647;
constexpr size_t kMaxTracks = 65535;  // the header counts tracks in 16 bits
// One speech text: the block holds its count, one offset, the text and its terminating zero.
constexpr size_t kMaxSpeechText = 8191 - 4 - 4 - 1;
constexpr int kPercussionChannel = 9;  // MIDI channel 10
constexpr int kSpeechChannel = 15;     // MIDI channel 16
constexpr int32_t kDefaultTempo = 500000;

// Where an event came from, for a merge order that does not depend on the sort algorithm.
struct Origin {
  int64_t tick = 0;
  size_t track = 0;
  size_t seq = 0;  // position in the track
};

// A note event. At one tick of a channel, releases of notes pressed earlier (group 0) come
// before presses (group 1), and releases of notes pressed at that same tick (group 2) after
// them: a new press of a key never loses its voice to the release of the previous one, and a
// note that lasts no ticks still ends.
struct NoteItem {
  Origin at;
  int group = 1;
  uint8_t key = 0;
  uint8_t velocity = 0;
};

struct ValueItem {
  Origin at;
  std::array<uint8_t, 2> values{};
};

struct TempoItem {
  Origin at;
  bool isTempo = true;  // a tempo; otherwise a time signature
  int32_t tempo = 0;
  std::array<uint8_t, 3> signature{};
};

struct TextItem {
  Origin at;
  std::string text;
};

// The events of one MIDI channel, gathered from every track.
struct SourceChannel {
  std::vector<NoteItem> notes;
  std::vector<ValueItem> programs;  // values[0]: the General MIDI program
  std::vector<ValueItem> pitchBends;
  std::vector<ValueItem> controllers[7];
  std::set<size_t> noteTracks;  // tracks that hold notes of this channel
  bool hasNotes() const { return !notes.empty(); }
  int64_t otherEvents() const {
    int64_t n = static_cast<int64_t>(programs.size() + pitchBends.size());
    for (const auto& c : controllers) n += static_cast<int64_t>(c.size());
    return n;
  }
};

bool before(const Origin& a, const Origin& b) {
  if (a.tick != b.tick) return a.tick < b.tick;
  if (a.track != b.track) return a.track < b.track;
  return a.seq < b.seq;
}

void sortNotes(std::vector<NoteItem>& notes) {
  std::sort(notes.begin(), notes.end(), [](const NoteItem& a, const NoteItem& b) {
    if (a.at.tick != b.at.tick) return a.at.tick < b.at.tick;
    if (a.group != b.group) return a.group < b.group;
    return before(a.at, b.at);
  });
}

// Sorts a stream into merge order and keeps one event per tick, the last: the later event of a
// tick overrides the earlier at once, and a module stream must not hold two events at tick 0
// (the player would stop reading the stream after the first).
std::vector<ValueItem> mergedStream(std::vector<ValueItem> items) {
  std::sort(items.begin(), items.end(),
            [](const ValueItem& a, const ValueItem& b) { return before(a.at, b.at); });
  std::vector<ValueItem> out;
  for (const ValueItem& item : items) {
    if (!out.empty() && out.back().at.tick == item.at.tick) {
      out.back() = item;
    } else {
      out.push_back(item);
    }
  }
  return out;
}

std::vector<ChannelEvent> toEvents(const std::vector<ValueItem>& items) {
  std::vector<ChannelEvent> out;
  out.reserve(items.size());
  for (const ValueItem& item : items) out.push_back({item.at.tick, item.values});
  return out;
}

// Gathers the events of every track, by channel and kind, and counts what the module cannot
// hold.
class Gatherer {
 public:
  Gatherer(bool smpte, DroppedEvents& dropped) : smpte_(smpte), dropped_(dropped) {}

  // Work in proportion to the track's events: the table of held presses serves every track
  // and is emptied through the list of the keys this one pressed.
  void track(const MidiTrack& track, size_t t) {
    for (size_t seq = 0; seq < track.events.size(); ++seq) {
      const MidiEvent& e = track.events[seq];
      const Origin at{e.tick, t, seq};
      if (e.status < 0xF0) {
        channelEvent(e, at);
      } else if (e.status == 0xFF) {
        metaEvent(e, at);
      } else {
        ++dropped_.systemExclusive;
      }
    }
    // Notes still held at the end of the track end there, by channel and key, oldest first.
    std::sort(pressedKeys_.begin(), pressedKeys_.end());
    size_t seq = track.events.size();
    for (const int ck : pressedKeys_) {
      HeldKey& key = held_[static_cast<size_t>(ck)];
      for (size_t i = key.first; i < key.presses.size(); ++i) {
        NoteItem release;
        release.at = {track.endTick, t, seq++};
        release.group = key.presses[i] < track.endTick ? 0 : 2;
        release.key = static_cast<uint8_t>(ck % 128);
        channels[ck / 128].notes.push_back(release);
      }
      key = HeldKey{};
    }
    pressedKeys_.clear();
  }

  SourceChannel channels[16];
  std::vector<TempoItem> tempo;
  std::vector<TextItem> lyrics;
  std::vector<std::vector<TextItem>> texts;  // text events by track

 private:
  // The presses of one channel and key not yet released in the current track: the ticks from
  // `first` on, oldest first.
  struct HeldKey {
    std::vector<int64_t> presses;
    size_t first = 0;
    bool listed = false;  // in pressedKeys_
  };

  void channelEvent(const MidiEvent& e, const Origin& at) {
    const int ch = e.status & 0x0F;
    SourceChannel& c = channels[ch];
    switch (e.status >> 4) {
      case 0x8:
      case 0x9: {
        const int ck = ch * 128 + e.data1;
        HeldKey& key = held_[static_cast<size_t>(ck)];
        NoteItem note;
        note.at = at;
        note.key = e.data1;
        if ((e.status >> 4) == 0x9 && e.data2 > 0) {
          note.velocity = e.data2;
          note.group = 1;
          key.presses.push_back(at.tick);
          if (!key.listed) {
            key.listed = true;
            pressedKeys_.push_back(ck);
          }
        } else {
          // A release belongs to the oldest press of its key.
          note.group = 0;
          if (key.first < key.presses.size()) {
            if (key.presses[key.first] == at.tick) note.group = 2;
            ++key.first;
          }
        }
        c.notes.push_back(note);
        c.noteTracks.insert(at.track);
        break;
      }
      case 0xA:
        ++dropped_.keyPressure;
        break;
      case 0xB:
        if (e.data1 >= 1 && e.data1 <= 7) {
          c.controllers[e.data1 - 1].push_back({at, {e.data2, 0}});
        } else {
          ++dropped_.controllers[e.data1];
        }
        break;
      case 0xC:
        c.programs.push_back({at, {e.data1, 0}});
        break;
      case 0xD:
        ++dropped_.channelPressure;
        break;
      default:
        c.pitchBends.push_back({at, {e.data1, e.data2}});
        break;
    }
  }

  void metaEvent(const MidiEvent& e, const Origin& at) {
    const std::string& p = e.payload;
    switch (e.data1) {
      case 0x51: {  // set tempo: microseconds per quarter note, 24 bits
        if (smpte_) {
          ++dropped_.smpteTempo;
          break;
        }
        const int32_t value =
            p.size() == 3
                ? static_cast<int32_t>(static_cast<uint8_t>(p[0]) << 16 |
                                       static_cast<uint8_t>(p[1]) << 8 | static_cast<uint8_t>(p[2]))
                : 0;
        if (value <= 0) {
          ++dropped_.invalidMeta;
          break;
        }
        TempoItem item;
        item.at = at;
        item.tempo = value;
        tempo.push_back(item);
        break;
      }
      case 0x58: {  // time signature: numerator, log2 of the denominator, clocks per click, …
        const uint8_t power = p.size() >= 4 ? static_cast<uint8_t>(p[1]) : 8;
        if (p.size() < 4 || p[0] == 0 || power > 7) {
          ++dropped_.invalidMeta;
          break;
        }
        TempoItem item;
        item.at = at;
        item.isTempo = false;
        item.signature = {static_cast<uint8_t>(p[0]), static_cast<uint8_t>(1u << power),
                          static_cast<uint8_t>(p[2])};
        tempo.push_back(item);
        break;
      }
      case 0x05:
        lyrics.push_back({at, p});
        break;
      case 0x01:
        if (texts.size() <= at.track) texts.resize(at.track + 1);
        texts[at.track].push_back({at, p});
        break;
      default:
        ++dropped_.meta[e.data1];
        break;
    }
  }

  bool smpte_;
  DroppedEvents& dropped_;
  std::vector<HeldKey> held_ = std::vector<HeldKey>(16 * 128);  // by channel × 128 + key
  std::vector<int> pressedKeys_;  // the entries of held_ the current track pressed
};

// Karaoke files carry their words as text events: when a file has no lyric events, the track
// with the most text events after its start (at least four) is read as lyrics, without the
// lines that begin with '@' (headers such as the title).
std::vector<TextItem> textsAsLyrics(const std::vector<std::vector<TextItem>>& texts,
                                    size_t& track) {
  size_t best = 0;
  int64_t bestCount = 0;
  for (size_t t = 0; t < texts.size(); ++t) {
    int64_t count = 0;
    for (const TextItem& item : texts[t]) {
      if (item.at.tick > 0 && (item.text.empty() || item.text[0] != '@')) ++count;
    }
    if (count > bestCount) {
      best = t;
      bestCount = count;
    }
  }
  std::vector<TextItem> out;
  if (bestCount < 4) return out;
  track = best;
  for (const TextItem& item : texts[best]) {
    if (item.text.empty() || item.text[0] != '@') out.push_back(item);
  }
  return out;
}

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
    for (int ch = 0; ch < 16; ++ch) {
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
  constexpr double kBlocksPerSecond = 44100.0 / 128.0;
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

// A channel's program stream as patches of the import bank.
struct PatchChange {
  int64_t tick = 0;
  uint32_t patch = 0;
};

// The program changes of a channel as patch changes: one per tick, a change to the patch
// already playing left out, and a first change at tick 0 (program 0 when the file sets none
// there).
std::vector<PatchChange> patchStream(const std::vector<ValueItem>& programs,
                                     const ImportBank& bank) {
  std::vector<ValueItem> changes = mergedStream(programs);
  if (changes.empty() || changes.front().at.tick > 0) changes.insert(changes.begin(), ValueItem{});
  std::vector<PatchChange> out;
  for (const ValueItem& item : changes) {
    const uint32_t patch = bank.bank.programs[item.values[0] & 0x7F];
    if (!out.empty() && out.back().patch == patch) continue;
    out.push_back({item.at.tick, patch});
  }
  return out;
}

// A program change makes the synthesizer zero controllers 1 … 6, which a MIDI program change
// does not: after each change the controllers that hold another value get it back at the
// same tick (the player sends a tick's controllers after its program change).
void restoreControllers(const std::vector<ChannelEvent>& programs,
                        std::vector<ChannelEvent> (&controllers)[7]) {
  for (int c = 0; c < 6; ++c) {
    std::vector<ChannelEvent>& stream = controllers[c];
    std::vector<ChannelEvent> out;
    size_t next = 0;
    uint8_t value = 0;
    for (const ChannelEvent& program : programs) {
      if (program.tick == 0) continue;
      while (next < stream.size() && stream[next].tick < program.tick) {
        value = stream[next].values[0];
        out.push_back(stream[next++]);
      }
      const bool setHere = next < stream.size() && stream[next].tick == program.tick;
      if (value != 0 && !setHere) out.push_back({program.tick, {value, 0}});
    }
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(next), stream.end());
    stream = std::move(out);
  }
}

void setGlobal(ModuleModel& model, std::string_view name, int value) {
  const std::optional<int> index = indexOf(kGlobalParameterNames, name);
  if (index) model.globals[static_cast<size_t>(*index)] = static_cast<uint8_t>(value);
}

// A roomy reverb, a quiet echo an eighth and a dotted eighth note after the sound (at the
// song's first tempo), the high cut open, and a peak limiter on the master that holds each side
// below about 0.74: a General MIDI arrangement of several channels easily adds up past full
// scale, and a limiter on the mid signal alone lets wide stereo (chorus, panning) through.
void setGlobals(ModuleModel& model) {
  model.globals.assign(22, 0);
  const int32_t tempo = !model.tempo.empty() && model.tempo.front().tick == 0
                            ? model.tempo.front().tempo
                            : kDefaultTempo;
  const double quarterSamples = tempo * 44100.0 / 1e6;
  const auto delaySteps = [&](double quarters) {
    const double steps = std::round(quarterSamples * quarters / 248.0);  // 248 samples a step
    return static_cast<int>(std::clamp(steps, 1.0, 127.0));
  };
  setGlobal(model, "reverbDecay", 80);
  setGlobal(model, "reverbDamping", 80);
  setGlobal(model, "reverbBassCut", 30);
  setGlobal(model, "reverbLevel", 70);
  setGlobal(model, "delayMix", 74);
  setGlobal(model, "delayFeedback", 84);
  setGlobal(model, "delayTimeLeft", delaySteps(0.5));
  setGlobal(model, "delayTimeRight", delaySteps(0.75));
  setGlobal(model, "delayModRate", 40);
  setGlobal(model, "delayModDepth", 4);
  setGlobal(model, "delayModPhase", 64);
  setGlobal(model, "masterLowCut", 0);
  setGlobal(model, "masterHighCut", 127);
  setGlobal(model, "masterCompMode", 1);        // peak
  setGlobal(model, "masterCompPerSide", 1);     // each side its own level and gain
  setGlobal(model, "masterCompLookahead", 2);   // 2 ms
  setGlobal(model, "masterCompThreshold", 84);  // about 0.74 of full scale
  setGlobal(model, "masterCompRatio", 128);     // the full gain reduction: a limiter
  setGlobal(model, "masterCompAttack", 16);
  setGlobal(model, "masterCompRelease", 96);
  setGlobal(model, "masterCompOutGain", 64);  // unity
}

}  // namespace

// The work is O(T + E log E) for T tracks and E events: each event is gathered once, with no
// work per track beyond its events, and the merges into tick order are sorts.
bool importMidi(const MidiFile& file, const ImportBank& bank, ModuleModel& model,
                ImportReport& report, std::string& error) {
  if (!checkImportBank(bank, error)) return false;
  if (file.tracks.size() > kMaxTracks) {
    error = "the file has " + std::to_string(file.tracks.size()) +
            " tracks; a MIDI file holds at most " + std::to_string(kMaxTracks);
    return false;
  }
  model = ModuleModel{};
  report = ImportReport{};
  DroppedEvents& dropped = report.dropped;

  // Time: ticks per quarter note are kept. A division in frames per second and ticks per frame
  // becomes that many ticks per quarter note with a quarter note one second long (1.001 s at
  // 29.97 frames per second, which counts 30 frames), so every tick stays where it was.
  const bool smpte = (file.division & 0x8000) != 0;
  int32_t baseTempo = kDefaultTempo;
  if (smpte) {
    const int frames = -static_cast<int8_t>(file.division >> 8);
    const int ticksPerFrame = file.division & 0xFF;
    if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || ticksPerFrame == 0) {
      error = "SMPTE time division of " + std::to_string(frames) + " frames per second and " +
              std::to_string(ticksPerFrame) + " ticks per frame is not valid";
      return false;
    }
    model.timeDivision = (frames == 29 ? 30 : frames) * ticksPerFrame;
    baseTempo = frames == 29 ? 1001001 : 1000000;
  } else {
    if (file.division == 0) {
      error = "the time division is 0 ticks per quarter note";
      return false;
    }
    model.timeDivision = file.division;
  }

  int64_t lastTick = 0;
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    if (file.tracks[t].endTick > kMaxTick) {
      error = "track " + std::to_string(t + 1) + " lasts " +
              std::to_string(file.tracks[t].endTick) + " ticks; a module holds at most 2147483647";
      return false;
    }
    lastTick = std::max(lastTick, file.tracks[t].endTick);
  }
  model.lastTick = static_cast<int32_t>(lastTick);

  Gatherer gathered(smpte, dropped);
  for (size_t t = 0; t < file.tracks.size(); ++t) gathered.track(file.tracks[t], t);
  SourceChannel* source = gathered.channels;

  // The tempo map: one event per tick that changes the tempo or the time signature.
  std::sort(gathered.tempo.begin(), gathered.tempo.end(),
            [](const TempoItem& a, const TempoItem& b) { return before(a.at, b.at); });
  int32_t tempo = baseTempo;
  std::array<uint8_t, 3> signature{4, 4, 24};
  if (smpte) model.tempo.push_back({0, tempo, signature});
  for (const TempoItem& item : gathered.tempo) {
    if (item.isTempo) {
      tempo = item.tempo;
    } else {
      signature = item.signature;
    }
    if (model.tempo.empty() || model.tempo.back().tick != item.at.tick) {
      model.tempo.push_back({item.at.tick, tempo, signature});
    } else {
      model.tempo.back().tempo = tempo;
      model.tempo.back().signature = signature;
    }
  }

  // Channel 16 is the speech synthesizer's: an instrument there is heard only through the
  // formants of a text, so MIDI channel 16's events move to a channel no note uses, when
  // there is one (MIDI channel 10 last, as a player might treat it as drums).
  int target[16];
  for (int ch = 0; ch < 16; ++ch) target[ch] = ch;
  if (source[kSpeechChannel].hasNotes()) {
    for (int pass = 0; pass < 2 && report.movedChannel16 < 0; ++pass) {
      for (int ch = 0; ch < kSpeechChannel; ++ch) {
        if ((pass == 0) == (ch == kPercussionChannel) || source[ch].hasNotes()) continue;
        report.movedChannel16 = ch;
        target[kSpeechChannel] = ch;
        break;
      }
    }
  }

  // Lyrics: lyric events, or else the text events of a karaoke track.
  size_t lyricTrack = 0;
  std::vector<TextItem> lyrics = gathered.lyrics;
  WordJoins joins = WordJoins::Hyphens;
  for (const std::vector<TextItem>& track : gathered.texts) {
    dropped.textEvents += static_cast<int64_t>(track.size());
  }
  if (lyrics.empty()) {
    lyrics = textsAsLyrics(gathered.texts, lyricTrack);
    joins = WordJoins::Adjacency;
    dropped.textEvents -= static_cast<int64_t>(lyrics.size());
  } else {
    std::map<size_t, int64_t> perTrack;
    for (const TextItem& l : lyrics) ++perTrack[l.at.track];
    int64_t most = 0;
    for (const auto& [track, n] : perTrack) {
      if (n > most) {
        most = n;
        lyricTrack = track;
      }
    }
  }
  std::sort(lyrics.begin(), lyrics.end(),
            [](const TextItem& a, const TextItem& b) { return before(a.at, b.at); });

  for (SourceChannel& c : gathered.channels) sortNotes(c.notes);

  // Singing: channel 16 plays a copy of the melody's notes and speaks the syllables on them.
  // When MIDI channel 16 has notes and could not move, its own notes carry the lyrics.
  int melody = -1;
  bool singsOwnNotes = false;
  std::vector<NoteItem> sungNotes;
  std::vector<ChannelEvent> speedChanges;  // controller 4 of channel 16
  if (!lyrics.empty()) {
    if (source[kSpeechChannel].hasNotes() && report.movedChannel16 < 0) {
      melody = kSpeechChannel;
      singsOwnNotes = true;
    } else {
      melody = melodyChannel(source, lyrics, lyricTrack);
    }
    SungText sungText;
    std::vector<int64_t> presses;
    if (melody >= 0) {
      std::vector<double> room;
      presses = noteInstants(pressTicks(source[melody].notes), model, room);
      std::vector<std::string> syllables;
      for (const TextItem& l : lyrics) syllables.push_back(l.text);
      const auto phonemes = syllablePhonemes(syllables, joins);
      const bool anything =
          std::any_of(phonemes.begin(), phonemes.end(), [](const auto& p) { return !p.empty(); });
      if (anything && !presses.empty()) {
        sungText = singingText(phonemes, syllablePresses(lyrics, presses), room,
                               presses.front() == 0, kMaxSpeechText);
      }
    }
    const size_t sung = sungText.sung;
    if (sung == 0) {
      dropped.unsungLyrics += static_cast<int64_t>(lyrics.size());
      melody = -1;
      singsOwnNotes = false;
    } else {
      model.texts.push_back(sungText.text);
      speedChanges = speedControllers(sungText.speeds, presses);
      dropped.lyricsPastText += static_cast<int64_t>(lyrics.size() - sung);
      report.sungSyllables = static_cast<int64_t>(sung);
      report.melodyChannel = singsOwnNotes ? kSpeechChannel : target[melody];
      if (!singsOwnNotes) sungNotes = source[melody].notes;
    }
  }

  // Programs: each channel's General MIDI programs become patches of the bank; MIDI channel 10
  // plays the percussion patch throughout, and a singing channel 16 the singing patch.
  std::vector<PatchChange> patches[16];  // by module channel
  for (int ch = 0; ch < 16; ++ch) {
    const SourceChannel& c = source[ch];
    if (!c.hasNotes()) {
      dropped.withoutNotes += c.otherEvents();
      continue;
    }
    if (ch == kPercussionChannel) {
      dropped.percussionPrograms += static_cast<int64_t>(c.programs.size());
      patches[target[ch]] = {{0, bank.percussion}};
    } else {
      patches[target[ch]] = patchStream(c.programs, bank);
    }
  }
  if (!sungNotes.empty()) patches[kSpeechChannel] = {{0, bank.bank.programs[kSingingProgram]}};
  std::set<uint32_t> used;
  for (const auto& stream : patches) {
    for (const PatchChange& change : stream) used.insert(change.patch);
  }
  if (used.size() > 128) {
    // Program numbers are seven bits wide.
    error = "the song uses " + std::to_string(used.size()) +
            " different patches of the bank; a module plays at most 128";
    return false;
  }
  Bank moduleBank;
  std::map<uint32_t, uint8_t> programOf;
  for (const uint32_t patch : used) {
    programOf[patch] = static_cast<uint8_t>(moduleBank.patches.size());
    moduleBank.programs.push_back(static_cast<uint32_t>(moduleBank.patches.size()));
    moduleBank.patches.push_back(bank.bank.patches[patch]);
  }
  model.bank = moduleBank;
  report.patches = static_cast<int>(moduleBank.patches.size());

  // The channels' streams.
  for (int ch = 0; ch < 16; ++ch) {
    const SourceChannel& c = source[ch];
    if (!c.hasNotes()) continue;
    ChannelEvents& out = model.channels[target[ch]];
    for (const NoteItem& n : c.notes) out.notes.push_back({n.at.tick, {n.key, n.velocity}});
    for (const PatchChange& p : patches[target[ch]]) {
      out.programs.push_back({p.tick, {programOf[p.patch], 0}});
    }
    out.pitchBends = toEvents(mergedStream(c.pitchBends));
    for (int k = 0; k < 7; ++k) {
      std::vector<ValueItem> stream = c.controllers[k];
      if (singsOwnNotes && ch == kSpeechChannel && (k == 3 || k == 4)) {
        dropped.speechControllers += static_cast<int64_t>(stream.size());
        stream.clear();
      }
      out.controllers[k] = toEvents(mergedStream(stream));
    }
    restoreControllers(out.programs, out.controllers);
  }
  if (!speedChanges.empty()) {
    // The channel's own controller 4 events were dropped: these are the only ones.
    model.channels[kSpeechChannel].controllers[3] = speedChanges;
  }
  if (!sungNotes.empty()) {
    ChannelEvents& out = model.channels[kSpeechChannel];
    for (const NoteItem& n : sungNotes) out.notes.push_back({n.at.tick, {n.key, n.velocity}});
    out.programs.push_back({0, {programOf[patches[kSpeechChannel].front().patch], 0}});
  }

  for (const ChannelEvents& c : model.channels) {
    if (c.notes.empty()) continue;
    ++report.channels;
    for (const ChannelEvent& n : c.notes) report.notes += n.values[1] > 0 ? 1 : 0;
  }
  setGlobals(model);
  return true;
}

}  // namespace qlt::tool
