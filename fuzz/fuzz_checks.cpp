/*
 * Carries out the fuzz targets' failure report and their two checks: a user-facing reason must be
 * one non-empty line, and every rendered sample must be finite.
 */
#include "fuzz/fuzz_checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qlt::fuzz {

namespace {

constexpr int32_t kMaxBlockFrames = 4096;

}  // namespace

void fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "fuzz %s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

void checkReason(const char* target, const char* step, const std::string& reason) {
  if (reason.empty()) fail(target, std::string(step) + " failed without a reason");
  if (reason.find('\n') != std::string::npos) {
    fail(target, std::string(step) + " gave a reason of several lines: " + reason);
  }
}

void renderFinite(const char* target, const char* step, ModulePlayer& player, int32_t frames,
                  int32_t blockFrames) {
  // Static and shared by every call; it holds one interleaved stereo block of at most 4096 frames.
  static float buffer[2 * kMaxBlockFrames];
  // The clamp keeps 2 * n within the buffer's 8192 floats.
  if (blockFrames > kMaxBlockFrames) blockFrames = kMaxBlockFrames;
  for (int32_t done = 0; done < frames; done += blockFrames) {
    // The last block takes the remainder: 10000 frames in blocks of 4096 render 4096, 4096, then
    // 1808.
    const int32_t n = frames - done < blockFrames ? frames - done : blockFrames;
    render(player, buffer, n, false);
    for (int32_t i = 0; i < 2 * n; ++i) {
      if (!std::isfinite(buffer[i])) {
        char what[160];
        std::snprintf(what, sizeof what, "%s: sample %g at frame %d (%s)", step,
                      static_cast<double>(buffer[i]), done + i / 2, i % 2 ? "right" : "left");
        fail(target, what);
      }
    }
  }
}

}  // namespace qlt::fuzz
