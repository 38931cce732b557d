// A new player for each fuzz input, made in the same static memory every time. It starts
// exactly as a player of its own would (value-initialised), without the cost of mapping and
// clearing fresh pages for its 2.7 MB on every input, which otherwise takes a fifth of the
// targets' time.
#pragma once

#include "player/module_player.h"

namespace qlt::fuzz {

// Destroys the player the previous call made and returns a new one.
ModulePlayer& freshPlayer();

}  // namespace qlt::fuzz
