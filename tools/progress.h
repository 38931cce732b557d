// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>

namespace qlt::tool {

class Progress {
 public:
  Progress();
  // Redraws the bar at `fraction` (0..1) with `label` after it, at most 20 times a second.
  void update(double fraction, const std::string& label);
  // Clears the line.
  void finish();

 private:
  bool enabled_;
  bool drawn_ = false;
  long long lastDrawMs_ = -1000;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string formatTime(long long ms);

}  // namespace qlt::tool
