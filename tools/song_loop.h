// Playing a song again and again: at the end of each pass but the last, the song's tail fades
// out linearly over kLoopFadeMs (the synthesizer goes on sounding under the fade), and the
// song then starts again from its beginning at full gain. The last pass ends as a single play
// does, its tail ended by the usual silence rule.
#pragma once

#include <cstdint>

#include "player/module_player.h"

namespace qlt::tool {

inline constexpr int32_t kLoopFadeMs = 2000;

struct SongLoop {
  int64_t passesLeft = 0;  // passes still to start after this one; −1: without end
  bool fading = false;     // the tail of a pass is fading out
};

// Whether the pass being played is the last: only then does the song's end end the play.
inline bool lastPass(const SongLoop& loop) { return loop.passesLeft == 0; }

// Called after each render: starts the fade once the song's last step is taken, and the next
// pass once the fade is over. Returns true when a new pass has just started.
inline bool continueLoop(ModulePlayer& player, SongLoop& loop) {
  if (lastPass(loop)) return false;
  const PlayState state = player.playState.load(std::memory_order_relaxed);
  if (!loop.fading) {
    if (state == PlayState::Ended) {
      stop(player, kLoopFadeMs);
      loop.fading = true;
    }
    return false;
  }
  if (state != PlayState::Stopped) return false;
  play(player, 0);
  loop.fading = false;
  if (loop.passesLeft > 0) --loop.passesLeft;
  return true;
}

}  // namespace qlt::tool
