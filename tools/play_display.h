// What `qlt play` shows in the terminal: a pure function from what is playing to the lines of
// text, so that the layout at any width can be checked without a terminal.
//
// The display, top to bottom:
//   1. title:    state (">" playing, "||" paused), the song's place in the list ("2/3", only
//                for a list), the module's name
//   2. time:     "0:12 / 3:04" (during the tail "3:04 + tail 0:03"), a progress bar, the
//                volume ("vol 80%"), "loop" when the song repeats
//   3. meters:   the master peak of the left and right sides, in dB from -48 to 0 dBFS, each
//                with its reading in dB
//   4. channels: the 16 channels' levels, one character each ("ch" row)
//   5. keys:     the keys and what they do
// Each line fits in the width it is given. As the width shrinks, parts go in this order:
//   the progress bar shrinks, then goes (under kMinProgressCells); then "loop"; then the
//   volume; the key help loses its items from the last in importance (n/p, seek, volume,
//   pause; "q quit" stays); the meters' dB readings go, then the bars shrink; the channel
//   row goes below kChannelRowColumns; the list place goes, then the name is shortened in its
//   middle ("..."). Below that every line is cut at the width.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "synth/constants.h"

namespace qlt::tool {

// The meters' range: a level at kMeterFloorDb or below shows empty, 0 dBFS or above full.
inline constexpr float kMeterFloorDb = -48.0f;
inline constexpr float kSilenceDb = -std::numeric_limits<float>::infinity();
// How fast a held peak falls when the level drops, in dB per second: the whole range in 2 s.
inline constexpr float kMeterFallDbPerSecond = 24.0f;
// The widest a master meter's bar grows, in cells (one dB per cell).
inline constexpr int kMaxMeterCells = 48;
// A progress bar narrower than this many cells is left out.
inline constexpr int kMinProgressCells = 8;
inline constexpr int kMaxProgressCells = 60;
// The channel row needs this many columns; below, it is left out.
inline constexpr int kChannelRowColumns = 24;

struct PlayView {
  std::string name;  // the module's name (the file's name, or "demo song")
  int song = 1;      // the place in the list, from 1
  int songs = 1;     // the list's length
  bool paused = false;
  bool looping = false;
  int32_t positionMs = 0;
  int32_t lengthMs = 0;
  int32_t tailMs = -1;  // ms since the song's end while its tail sounds; −1 before the end
  int volumePercent = 100;
  float masterDb[2] = {kSilenceDb, kSilenceDb};  // left and right peak, dBFS
  float channelDb[kChannelCount] = {};           // each channel's level, dBFS
};

// The display's lines, none longer than `columns` (at least 1).
std::vector<std::string> playDisplay(const PlayView& view, int columns);

// How many of `cells` cells a level of `db` dBFS fills: in proportion to its height above
// kMeterFloorDb, rounded to the nearest cell, 0 at or below the floor, all at 0 dB and above.
int meterCells(float db, int cells);

// An amplitude (full scale 1) in dBFS; kSilenceDb for 0.
float amplitudeDb(float amplitude);

// The peak a meter shows after `seconds` in which the loudest level was `measuredDb`, when it
// showed `shownDb` before: the new peak if higher, else the old one fallen by
// kMeterFallDbPerSecond. Below the floor it is kSilenceDb.
float fallOff(float shownDb, float measuredDb, double seconds);

}  // namespace qlt::tool
