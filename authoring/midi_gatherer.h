// The first stage of the MIDI import: the events of every track gathered by channel and kind,
// each with the place it came from, and what a module cannot hold counted as dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "authoring/dropped_events.h"
#include "authoring/midi_file.h"
#include "authoring/module_model.h"
#include "synth/constants.h"

namespace qlt::authoring {

// MIDI channel 10, which General MIDI gives to drums.
inline constexpr int kPercussionChannel = 9;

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
  std::vector<ValueItem> controllers[kControllerCount];  // controllers 1 … 7
  std::set<size_t> noteTracks;                           // tracks that hold notes of this channel
  bool hasNotes() const { return !notes.empty(); }
  int64_t otherEvents() const {
    int64_t n = static_cast<int64_t>(programs.size() + pitchBends.size());
    for (const auto& c : controllers) n += static_cast<int64_t>(c.size());
    return n;
  }
};

// Whether `a` comes first in merge order: by tick, then track, then place in the track. The
// order does not depend on the sort algorithm.
bool before(const Origin& a, const Origin& b);

// Sorts a channel's notes by tick, and within a tick by the groups NoteItem describes.
void sortNotes(std::vector<NoteItem>& notes);

// Sorts a stream into merge order and keeps one event per tick, the last: the later event of a
// tick overrides the earlier at once, and a module stream must not hold two events at tick 0
// (the player would stop reading the stream after the first).
std::vector<ValueItem> mergedStream(std::vector<ValueItem> items);

// The items as the module's channel events.
std::vector<ChannelEvent> toEvents(const std::vector<ValueItem>& items);

// Gathers the events of every track, by channel and kind, and counts what the module cannot
// hold.
class MidiGatherer {
 public:
  MidiGatherer(bool smpte, DroppedEvents& dropped) : smpte_(smpte), dropped_(dropped) {}

  // Gathers track number `t`. Work in proportion to the track's events: the table of held
  // presses serves every track and is emptied through the list of the keys this one pressed.
  void track(const MidiTrack& track, size_t t);

  SourceChannel channels[kChannelCount];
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

  void channelEvent(const MidiEvent& e, const Origin& at);
  void metaEvent(const MidiEvent& e, const Origin& at);

  bool smpte_;
  DroppedEvents& dropped_;
  std::vector<HeldKey> held_ = std::vector<HeldKey>(kChannelCount * 128);  // by channel × 128 + key
  std::vector<int> pressedKeys_;  // the entries of held_ the current track pressed
};

}  // namespace qlt::authoring
