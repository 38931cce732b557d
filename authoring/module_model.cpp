/*
 * Tells whether a channel has no events: notes, programs, pitch bends and every controller stream.
 */
#include "authoring/module_model.h"

namespace qlt::authoring {

bool ChannelEvents::empty() const {
  if (!notes.empty() || !programs.empty() || !pitchBends.empty()) return false;
  for (const auto& c : controllers) {
    if (!c.empty()) return false;
  }
  return true;
}

}  // namespace qlt::authoring
