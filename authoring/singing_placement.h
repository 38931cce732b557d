// Where channel 16 sings an imported song's lyrics: the channel whose melody carries them, the
// note each syllable is sung on, and the speech text and reading speeds that keep each syllable
// on its note.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "authoring/lyric_speech.h"
#include "authoring/midi_gatherer.h"
#include "authoring/module_model.h"

namespace qlt::authoring {

struct SingingPlacement {
  // The MIDI channel (0 … 15) whose notes carry the lyrics, or −1 when nothing is sung.
  int melody = -1;
  // Channel 16 sings its own notes (it has notes and could not move); otherwise it plays a copy
  // of the melody's.
  bool singsOwnNotes = false;
  size_t sung = 0;   // syllables the text holds, from the first
  std::string text;  // the speech text
  // Controller 4 events of channel 16: the reading speed at each note-on instant.
  std::vector<ChannelEvent> speedChanges;
};

// Places `lyrics` (in merge order, from track `lyricTrack`, joined into words by `joins`) on
// the notes of the gathered `channels`, with the tempo map of `model`. When MIDI channel 16 has
// notes and `channel16Moved` is false, its own notes carry the lyrics; otherwise the channel
// that plays most of the lyrics' ticks does. Nothing is sung (`sung` 0) when no channel plays,
// or no syllable has letters.
SingingPlacement placeSinging(const SourceChannel (&channels)[kChannelCount], bool channel16Moved,
                              const std::vector<TextItem>& lyrics, size_t lyricTrack,
                              WordJoins joins, const ModuleModel& model);

}  // namespace qlt::authoring
