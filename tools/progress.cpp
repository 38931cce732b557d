/*
 * Draws a one-line progress bar on stderr and formats times. Progress decides once, at
 * construction, whether stderr is a terminal; update then redraws at most every 50 ms by returning
 * to the line's start and clearing it, and finish clears a drawn line. formatTime stands apart.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace qlt::tool {

namespace {
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Progress::Progress() : enabled_(::isatty(STDERR_FILENO) == 1) {}

void Progress::update(double fraction, const std::string& label) {
  if (!enabled_) return;
  const long long now = nowMs();
  // With lastDrawMs_ starting at -1000, the first update always draws.
  if (now - lastDrawMs_ < 50) return;
  lastDrawMs_ = now;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  constexpr int kWidth = 30;
  // Rounds to the nearest cell: 0.9 gives 27.5, so 27 of 30.
  const int filled = static_cast<int>(fraction * kWidth + 0.5);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), static_cast<int>(fraction * 100),
               label.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (enabled_ && drawn_) std::fprintf(stderr, "\r\033[K");
  drawn_ = false;
}

std::string formatTime(long long ms) {
  if (ms < 0) ms = 0;
  const long long s = ms / 1000;
  char text[32];
  // For example 3725000 ms is 3725 s, shown as "1:02:05".
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace qlt::tool
