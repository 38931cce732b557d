// Fuzz target "module": module bytes opened by the player from memory, without a sound device,
// played from the start and from the middle of the song. Every rejected file must give a
// one-line reason, and every sample rendered must be finite.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fresh_player.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_target.h"
#include "player/module_player.h"

namespace {

constexpr const char* kTarget = "module";
// Frames rendered from each starting point: 93 ms, a few dozen synthesizer blocks, so that one
// input takes some tens of milliseconds in the sanitizer build.
constexpr int32_t kRenderFrames = 4096;
// Frames per render call: a sound card's typical request.
constexpr int32_t kCallFrames = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlt;
  ModulePlayer& player = fuzz::freshPlayer();
  Synth::fixSeeds(player.synth, fuzz::kLfoSeed);
  if (!open(player, std::vector<uint8_t>(data, data + size))) {
    fuzz::checkReason(kTarget, "open", player.lastError);
    return 0;
  }
  const int32_t length = lengthMs(player);
  if (length < 0) fuzz::fail(kTarget, "negative length " + std::to_string(length) + " ms");

  play(player, 0);
  fuzz::renderFinite(kTarget, "playing from the start", player, kRenderFrames, kCallFrames);
  play(player, length / 2);
  fuzz::renderFinite(kTarget, "playing from the middle", player, kRenderFrames, kCallFrames);
  close(player);
  return 0;
}
