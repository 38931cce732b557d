/*
 * Turns DroppedEvents counts into one comma-joined English phrase. The controller and meta maps
 * each become a total followed by a per-key breakdown, largest counts first, and each scalar count
 * becomes "n thing" or "n things" when it is positive. empty() is defined through describe, so the
 * two always agree on what counts as nothing dropped.
 */
#include "authoring/dropped_events.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qlt::authoring {

namespace {

std::string plural(int64_t n, const std::string& one, const std::string& many) {
  // Only a count of exactly 1 takes the singular; 0 and larger counts take the plural.
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string controllerName(int number) {
  switch (number) {
    case 0:
      return "bank select";
    case 8:
      return "balance";
    case 10:
      return "pan";
    case 11:
      return "expression";
    case 32:
      return "bank select LSB";
    case 64:
      return "sustain";
    case 65:
      return "portamento";
    case 66:
      return "sostenuto";
    case 67:
      return "soft pedal";
    case 91:
      return "reverb";
    case 93:
      return "chorus";
    case 98:
      return "NRPN LSB";
    case 99:
      return "NRPN MSB";
    case 100:
      return "RPN LSB";
    case 101:
      return "RPN MSB";
    case 120:
      return "all sound off";
    case 121:
      return "reset controllers";
    case 123:
      return "all notes off";
    default:
      // Numbers with no name print as "cc" and the number, e.g. 74 gives "cc74".
      return "cc" + std::to_string(number);
  }
}

std::string metaName(int type, int64_t n) {
  const auto p = [n](const char* one, const char* many) { return plural(n, one, many); };
  switch (type) {
    case 0x00:
      return p("sequence number", "sequence numbers");
    case 0x02:
      return p("copyright notice", "copyright notices");
    case 0x03:
      return p("track name", "track names");
    case 0x04:
      return p("instrument name", "instrument names");
    case 0x06:
      return p("marker", "markers");
    case 0x07:
      return p("cue point", "cue points");
    case 0x08:
      return p("program name", "program names");
    case 0x09:
      return p("device name", "device names");
    case 0x20:
      return p("channel prefix", "channel prefixes");
    case 0x21:
      return p("port", "ports");
    case 0x54:
      return p("SMPTE offset", "SMPTE offsets");
    case 0x59:
      return p("key signature", "key signatures");
    case 0x7F:
      return p("sequencer-specific event", "sequencer-specific events");
    default: {
      char hex[8];
      // Types with no name print as two uppercase hex digits, with no plural noun, e.g. 2 events
      // of type 0x4B give "2 of type 0x4B".
      std::snprintf(hex, sizeof hex, "0x%02X", type);
      return std::to_string(n) + " of type " + hex;
    }
  }
}

// "total (n1 name1, n2 name2, …)", largest counts first.
template <typename Name>
std::string breakdown(const std::map<int, int64_t>& counts, const std::string& one,
                      const std::string& many, Name name) {
  int64_t total = 0;
  std::vector<std::pair<int64_t, int>> byCount;
  for (const auto& [key, n] : counts) {
    total += n;
    // Counts are stored negated so an ascending sort puts the largest first, with ties in
    // ascending key order. Example: {10: 10, 64: 10, 91: 3} gives "23 controller events (10 pan,
    // 10 sustain, 3 reverb)".
    byCount.push_back({-n, key});
  }
  std::sort(byCount.begin(), byCount.end());
  std::string text = plural(total, one, many) + " (";
  for (size_t i = 0; i < byCount.size(); ++i) {
    if (i > 0) text += ", ";
    // The count is restored by negating it again; metaName builds its own count and plural.
    text += name(byCount[i].second, -byCount[i].first);
  }
  return text + ")";
}

}  // namespace

// True only when both maps are empty and no scalar count is above zero, since those are the only
// cases in which describe returns "".
bool DroppedEvents::empty() const { return describe(*this).empty(); }

std::string describe(const DroppedEvents& d) {
  std::vector<std::string> parts;
  // Parts appear in a fixed order: controllers, pressure, system-exclusive, meta, then the scalar
  // kinds below, whatever their sizes.
  if (!d.controllers.empty()) {
    parts.push_back(breakdown(
        d.controllers, "controller event", "controller events",
        [](int number, int64_t n) { return std::to_string(n) + " " + controllerName(number); }));
  }
  // Counts of zero or below add no part.
  const auto add = [&parts](int64_t n, const char* one, const char* many) {
    if (n > 0) parts.push_back(plural(n, one, many));
  };
  add(d.keyPressure, "key-pressure message", "key-pressure messages");
  add(d.channelPressure, "channel-pressure message", "channel-pressure messages");
  add(d.systemExclusive, "system-exclusive message", "system-exclusive messages");
  if (!d.meta.empty()) {
    parts.push_back(breakdown(d.meta, "meta event", "meta events", metaName));
  }
  add(d.textEvents, "text event", "text events");
  add(d.unsungLyrics, "lyric event with no melody to sing it",
      "lyric events with no melody to sing them");
  add(d.lyricsPastText, "lyric syllable past the end of the speech text",
      "lyric syllables past the end of the speech text");
  add(d.invalidMeta, "tempo or time-signature event with impossible values",
      "tempo or time-signature events with impossible values");
  add(d.smpteTempo, "tempo event (the file counts time in frames)",
      "tempo events (the file counts time in frames)");
  add(d.withoutNotes, "event on a channel without notes", "events on channels without notes");
  add(d.percussionPrograms, "program change on channel 10", "program changes on channel 10");
  add(d.speechControllers, "controller 4 or 5 event on channel 16 (they steer the speech)",
      "controller 4 and 5 events on channel 16 (they steer the speech)");
  std::string text;
  // Parts are joined with ", ", so one part yields no separator and none yields "".
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace qlt::authoring
