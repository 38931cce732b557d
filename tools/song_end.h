// When a front end stops: once the song has ended and its output has then stayed at 16-bit
// silence for one second, or at the latest a set time after the end.
#pragma once

#include <cstdint>

#include "player/module_player.h"
#include "synth/constants.h"

namespace qlt::tool {

// One second at the player's rate.
inline int64_t silenceFrames(const ModulePlayer& player) { return player.sampleRate; }

// After a render that brought the player to `playedSamples`, how many of the frames just
// rendered lie beyond the point where the song is done: −1 while it is not done yet.
inline int64_t framesPastTheEnd(const ModulePlayer& player, int64_t tailFrames) {
  const int32_t endedAt = player.endedAtSample.load(std::memory_order_relaxed);
  if (endedAt < 0 || player.playState.load(std::memory_order_relaxed) != PlayState::Ended) {
    return -1;
  }
  // Modulo 2^32, like the count itself, so a count that has wrapped still gives the distance.
  const int64_t sinceEnd = static_cast<uint32_t>(
      static_cast<uint32_t>(player.playedSamples.load(std::memory_order_relaxed)) -
      static_cast<uint32_t>(endedAt));
  const int64_t quiet = player.quietFrames.load(std::memory_order_relaxed);
  int64_t past = -1;
  const int64_t silentAfterEnd = quiet < sinceEnd ? quiet : sinceEnd;
  if (silentAfterEnd >= silenceFrames(player)) past = silentAfterEnd - silenceFrames(player);
  if (sinceEnd >= tailFrames && sinceEnd - tailFrames > past) past = sinceEnd - tailFrames;
  return past;
}

}  // namespace qlt::tool
