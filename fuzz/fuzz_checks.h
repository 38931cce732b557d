// What the fuzz targets check beyond the sanitizers, and how they report a failure: a message
// on stderr naming the target and what went wrong, then abort, which libFuzzer and the replay
// programs both count as a crash of that input.
#pragma once

#include <cstdint>
#include <string>

#include "player/module_player.h"

namespace qlt::fuzz {

// The seed of the LFOs' random generators in every render of the targets, so that an input
// renders the same samples on every run.
inline constexpr uint32_t kLfoSeed = 1;

// Prints "fuzz TARGET: what" to stderr and aborts.
[[noreturn]] void fail(const char* target, const std::string& what);

// A reason the program gives the user must be one non-empty line (it becomes
// "qlt: NAME: reason"); fails otherwise, naming `step`.
void checkReason(const char* target, const char* step, const std::string& reason);

// Renders `frames` frames from the player in blocks of `blockFrames` (at most 4096) and fails,
// naming `step` and the frame, on the first sample that is not finite.
void renderFinite(const char* target, const char* step, ModulePlayer& player, int32_t frames,
                  int32_t blockFrames);

}  // namespace qlt::fuzz
