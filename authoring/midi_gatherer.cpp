/*
 * Gathers the events of a parsed MIDI file's tracks into per-channel notes, programs, pitch bends
 * and controllers, plus tempo, lyric and text items. Each item is tagged with an Origin (tick,
 * track, position in the track) so that later sorts give one fixed order. track() sends each event
 * to channelEvent or metaEvent by its status byte, and counts anything the module cannot hold in
 * the shared DroppedEvents. The held_ table and the pressedKeys_ list stay with the gatherer
 * across calls to track(): they find each release's press and close notes still held when a track
 * ends.
 */
#include "authoring/midi_gatherer.h"

#include <algorithm>

namespace qlt::authoring {

// Ties fall through to track and then seq, so two distinct events never compare equal and an
// unstable std::sort still gives one result.
bool before(const Origin& a, const Origin& b) {
  if (a.tick != b.tick) return a.tick < b.tick;
  if (a.track != b.track) return a.track < b.track;
  return a.seq < b.seq;
}

void sortNotes(std::vector<NoteItem>& notes) {
  std::sort(notes.begin(), notes.end(), [](const NoteItem& a, const NoteItem& b) {
    // Tick first, then group (0 before 1 before 2), and merge order only inside a group.
    if (a.at.tick != b.at.tick) return a.at.tick < b.at.tick;
    if (a.group != b.group) return a.group < b.group;
    return before(a.at, b.at);
  });
}

std::vector<ValueItem> mergedStream(std::vector<ValueItem> items) {
  std::sort(items.begin(), items.end(),
            [](const ValueItem& a, const ValueItem& b) { return before(a.at, b.at); });
  std::vector<ValueItem> out;
  for (const ValueItem& item : items) {
    // After sorting, the later event of a tick replaces the earlier. Two controller values at tick
    // 0, from track 1 and track 2, leave only track 2's.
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

void MidiGatherer::track(const MidiTrack& track, size_t t) {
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
  // Synthetic releases continue seq past the track's real events, so at the same tick they sort
  // after all of them.
  size_t seq = track.events.size();
  for (const int ck : pressedKeys_) {
    HeldKey& key = held_[static_cast<size_t>(ck)];
    for (size_t i = key.first; i < key.presses.size(); ++i) {
      NoteItem release;
      release.at = {track.endTick, t, seq++};
      // A press before endTick gets a group-0 release. A press at endTick itself (say both at 480)
      // gets group 2, so it sorts after its press.
      release.group = key.presses[i] < track.endTick ? 0 : 2;
      // ck packs channel × 128 + key. The remainder is the key and the quotient is the channel.
      release.key = static_cast<uint8_t>(ck % 128);
      channels[ck / 128].notes.push_back(release);
    }
    // Resetting the entry also clears listed, so a later track lists the key again.
    key = HeldKey{};
  }
  pressedKeys_.clear();
}

void MidiGatherer::channelEvent(const MidiEvent& e, const Origin& at) {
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
      // A note-on with velocity 0 is handled as a release.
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
        // A release with no outstanding press stays in group 0 and consumes nothing.
        if (key.first < key.presses.size()) {
          // The press at this same tick gets a group-2 release, so the release follows it.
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
      // Controllers 1 … kControllerCount go to index data1 − 1. Any other controller number is
      // counted under its number.
      if (e.data1 >= 1 && e.data1 <= kControllerCount) {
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
    // Only pitch bend (0xE_) reaches here, and it keeps both data bytes.
    default:
      c.pitchBends.push_back({at, {e.data1, e.data2}});
      break;
  }
}

void MidiGatherer::metaEvent(const MidiEvent& e, const Origin& at) {
  const std::string& p = e.payload;
  switch (e.data1) {
    case 0x51: {  // set tempo: microseconds per quarter note, 24 bits
      // Under a frame-based division, tempo events are counted as dropped and never enter the
      // tempo list.
      if (smpte_) {
        ++dropped_.smpteTempo;
        break;
      }
      // Big-endian 24 bits, so 0x07 0xA1 0x20 gives 500000. Any other payload length yields 0 and
      // is rejected below.
      const int32_t value = p.size() == 3 ? static_cast<int32_t>(static_cast<uint8_t>(p[0]) << 16 |
                                                                 static_cast<uint8_t>(p[1]) << 8 |
                                                                 static_cast<uint8_t>(p[2]))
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
      // A short payload sets power to 8, which fails the check. A power of 7 or less keeps 1 <<
      // power within a byte, e.g. 2 gives a denominator of 4.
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
      // texts grows to the track index on demand, and tracks without text events hold empty lists.
      if (texts.size() <= at.track) texts.resize(at.track + 1);
      texts[at.track].push_back({at, p});
      break;
    default:
      // Other meta types are counted by their type byte.
      ++dropped_.meta[e.data1];
      break;
  }
}

}  // namespace qlt::authoring
