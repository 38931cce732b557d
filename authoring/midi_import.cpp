#include "authoring/midi_import.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "authoring/import_globals.h"
#include "authoring/lyric_speech.h"
#include "authoring/midi_gatherer.h"
#include "authoring/singing_placement.h"
#include "synth/constants.h"

namespace qlt::authoring {

namespace {

constexpr int64_t kMaxTick = 2147483647;
constexpr size_t kMaxTracks = 65535;  // the header counts tracks in 16 bits
// The header's division counts frames per second and ticks per frame when this bit is set.
constexpr uint16_t kSmpteDivision = 0x8000;
// Program numbers are seven bits wide.
constexpr size_t kMaxModulePatches = 128;
// A program change sets controllers 1 … 6 to zero; controller 7 keeps its value.
constexpr int kZeroedByProgramChange = kControllerCount - 1;

// Time: ticks per quarter note are kept. A division in frames per second and ticks per frame
// becomes that many ticks per quarter note with a quarter note one second long (1.001 s at
// 29.97 frames per second, which counts 30 frames), so every tick stays where it was.
// `baseTempo` is the tempo in force from tick 0 on.
bool takeTimeDivision(const MidiFile& file, ModuleModel& model, int32_t& baseTempo,
                      std::string& error) {
  baseTempo = kDefaultTempo;
  if ((file.division & kSmpteDivision) != 0) {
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
  return true;
}

// The song ends where its longest track does, at a tick a module can hold.
bool takeLastTick(const MidiFile& file, ModuleModel& model, std::string& error) {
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
  return true;
}

// The tempo map: one event per tick that changes the tempo or the time signature. A file that
// counts frames states its tempo at tick 0.
void buildTempoMap(std::vector<TempoItem>& items, bool smpte, int32_t baseTempo,
                   ModuleModel& model) {
  std::sort(items.begin(), items.end(),
            [](const TempoItem& a, const TempoItem& b) { return before(a.at, b.at); });
  int32_t tempo = baseTempo;
  std::array<uint8_t, 3> signature{4, 4, 24};
  if (smpte) model.tempo.push_back({0, tempo, signature});
  for (const TempoItem& item : items) {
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
}

// Channel 16 is the speech synthesizer's: an instrument there is heard only through the
// formants of a text, so MIDI channel 16's events move to a channel no note uses, when there is
// one (MIDI channel 10 last, as a player might treat it as drums). `target` maps each MIDI
// channel to the module channel that plays it.
void moveChannel16(const SourceChannel (&source)[kChannelCount], int (&target)[kChannelCount],
                   ImportReport& report) {
  for (int ch = 0; ch < kChannelCount; ++ch) target[ch] = ch;
  if (!source[kSpeechChannel].hasNotes()) return;
  for (int pass = 0; pass < 2 && report.movedChannel16 < 0; ++pass) {
    for (int ch = 0; ch < kSpeechChannel; ++ch) {
      if ((pass == 0) == (ch == kPercussionChannel) || source[ch].hasNotes()) continue;
      report.movedChannel16 = ch;
      target[kSpeechChannel] = ch;
      break;
    }
  }
}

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

// The words to sing, in merge order, with the track that carries most of them and how their
// syllables join into words.
struct Lyrics {
  std::vector<TextItem> items;
  size_t track = 0;
  WordJoins joins = WordJoins::Hyphens;
};

// Lyrics: lyric events, or else the text events of a karaoke track. Text events not read as
// lyrics count as dropped.
Lyrics findLyrics(const MidiGatherer& gathered, DroppedEvents& dropped) {
  Lyrics lyrics;
  lyrics.items = gathered.lyrics;
  for (const std::vector<TextItem>& track : gathered.texts) {
    dropped.textEvents += static_cast<int64_t>(track.size());
  }
  if (lyrics.items.empty()) {
    lyrics.items = textsAsLyrics(gathered.texts, lyrics.track);
    lyrics.joins = WordJoins::Adjacency;
    dropped.textEvents -= static_cast<int64_t>(lyrics.items.size());
  } else {
    std::map<size_t, int64_t> perTrack;
    for (const TextItem& l : lyrics.items) ++perTrack[l.at.track];
    int64_t most = 0;
    for (const auto& [track, n] : perTrack) {
      if (n > most) {
        most = n;
        lyrics.track = track;
      }
    }
  }
  std::sort(lyrics.items.begin(), lyrics.items.end(),
            [](const TextItem& a, const TextItem& b) { return before(a.at, b.at); });
  return lyrics;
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
                        std::vector<ChannelEvent> (&controllers)[kControllerCount]) {
  for (int c = 0; c < kZeroedByProgramChange; ++c) {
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

// The patches of the module: the channels' patch streams, by module channel, and the module
// program that plays each patch of the import bank.
struct ModulePatches {
  std::vector<PatchChange> streams[kChannelCount];
  std::map<uint32_t, uint8_t> programOf;
};

// Programs: each channel's General MIDI programs become patches of the bank; MIDI channel 10
// plays the percussion patch throughout, and a singing channel 16 the singing patch. The
// module's bank holds the patches used, in the import bank's order.
bool choosePatches(const SourceChannel (&source)[kChannelCount], const int (&target)[kChannelCount],
                   bool singsCopy, const ImportBank& bank, ModulePatches& patches,
                   ModuleModel& model, ImportReport& report, std::string& error) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const SourceChannel& c = source[ch];
    if (!c.hasNotes()) {
      report.dropped.withoutNotes += c.otherEvents();
      continue;
    }
    if (ch == kPercussionChannel) {
      report.dropped.percussionPrograms += static_cast<int64_t>(c.programs.size());
      patches.streams[target[ch]] = {{0, bank.percussion}};
    } else {
      patches.streams[target[ch]] = patchStream(c.programs, bank);
    }
  }
  if (singsCopy) patches.streams[kSpeechChannel] = {{0, bank.bank.programs[kSingingProgram]}};
  std::set<uint32_t> used;
  for (const auto& stream : patches.streams) {
    for (const PatchChange& change : stream) used.insert(change.patch);
  }
  if (used.size() > kMaxModulePatches) {
    error = "the song uses " + std::to_string(used.size()) +
            " different patches of the bank; a module plays at most 128";
    return false;
  }
  Bank moduleBank;
  for (const uint32_t patch : used) {
    patches.programOf[patch] = static_cast<uint8_t>(moduleBank.patches.size());
    moduleBank.programs.push_back(static_cast<uint32_t>(moduleBank.patches.size()));
    moduleBank.patches.push_back(bank.bank.patches[patch]);
  }
  model.bank = moduleBank;
  report.patches = static_cast<int>(moduleBank.patches.size());
  return true;
}

// The channels' streams. A channel 16 that sings its own notes loses its controllers 4 and 5,
// which would change the speech synthesizer's reading.
void writeStreams(const SourceChannel (&source)[kChannelCount], const int (&target)[kChannelCount],
                  bool singsOwnNotes, ModulePatches& patches, ModuleModel& model,
                  DroppedEvents& dropped) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const SourceChannel& c = source[ch];
    if (!c.hasNotes()) continue;
    ChannelEvents& out = model.channels[target[ch]];
    for (const NoteItem& n : c.notes) out.notes.push_back({n.at.tick, {n.key, n.velocity}});
    for (const PatchChange& p : patches.streams[target[ch]]) {
      out.programs.push_back({p.tick, {patches.programOf[p.patch], 0}});
    }
    out.pitchBends = toEvents(mergedStream(c.pitchBends));
    for (int k = 0; k < kControllerCount; ++k) {
      std::vector<ValueItem> stream = c.controllers[k];
      if (singsOwnNotes && ch == kSpeechChannel &&
          (k == kSpeechTextController - 1 || k == kSpeechFormantController - 1)) {
        dropped.speechControllers += static_cast<int64_t>(stream.size());
        stream.clear();
      }
      out.controllers[k] = toEvents(mergedStream(stream));
    }
    restoreControllers(out.programs, out.controllers);
  }
}

// Channel 16 sings: its reading speeds, and the copy of the melody's notes it plays when it
// does not sing its own.
void writeSinging(const SingingPlacement& singing, const std::vector<NoteItem>& sungNotes,
                  ModulePatches& patches, ModuleModel& model) {
  if (!singing.speedChanges.empty()) {
    // The channel's own controller 4 events were dropped: these are the only ones.
    model.channels[kSpeechChannel].controllers[kSpeechTextController - 1] = singing.speedChanges;
  }
  if (!sungNotes.empty()) {
    ChannelEvents& out = model.channels[kSpeechChannel];
    for (const NoteItem& n : sungNotes) out.notes.push_back({n.at.tick, {n.key, n.velocity}});
    out.programs.push_back(
        {0, {patches.programOf[patches.streams[kSpeechChannel].front().patch], 0}});
  }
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

  int32_t baseTempo = kDefaultTempo;
  if (!takeTimeDivision(file, model, baseTempo, error)) return false;
  if (!takeLastTick(file, model, error)) return false;
  const bool smpte = (file.division & kSmpteDivision) != 0;
  MidiGatherer gathered(smpte, dropped);
  for (size_t t = 0; t < file.tracks.size(); ++t) gathered.track(file.tracks[t], t);
  const SourceChannel(&source)[kChannelCount] = gathered.channels;
  buildTempoMap(gathered.tempo, smpte, baseTempo, model);

  int target[kChannelCount];
  moveChannel16(source, target, report);

  const Lyrics lyrics = findLyrics(gathered, dropped);
  for (SourceChannel& c : gathered.channels) sortNotes(c.notes);

  // Singing: channel 16 plays a copy of the melody's notes and speaks the syllables on them.
  // When MIDI channel 16 has notes and could not move, its own notes carry the lyrics.
  const SingingPlacement singing = placeSinging(source, report.movedChannel16 >= 0, lyrics.items,
                                                lyrics.track, lyrics.joins, model);
  std::vector<NoteItem> sungNotes;
  if (singing.sung == 0) {
    dropped.unsungLyrics += static_cast<int64_t>(lyrics.items.size());
  } else {
    model.texts.push_back(singing.text);
    dropped.lyricsPastText += static_cast<int64_t>(lyrics.items.size() - singing.sung);
    report.sungSyllables = static_cast<int64_t>(singing.sung);
    report.melodyChannel = singing.singsOwnNotes ? kSpeechChannel : target[singing.melody];
    if (!singing.singsOwnNotes) sungNotes = source[singing.melody].notes;
  }

  ModulePatches patches;
  if (!choosePatches(source, target, !sungNotes.empty(), bank, patches, model, report, error)) {
    return false;
  }
  writeStreams(source, target, singing.singsOwnNotes, patches, model, dropped);
  writeSinging(singing, sungNotes, patches, model);

  for (const ChannelEvents& c : model.channels) {
    if (c.notes.empty()) continue;
    ++report.channels;
    for (const ChannelEvent& n : c.notes) report.notes += n.values[1] > 0 ? 1 : 0;
  }
  setImportGlobals(model);
  return true;
}

}  // namespace qlt::authoring
