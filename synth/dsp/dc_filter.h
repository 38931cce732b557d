// One-pole DC blocker, in a mono form (the voice) and a stereo form (the channel strip and the
// master bus).
#pragma once

namespace qlt {

struct DcFilter {
  float leftInput, leftOutput;    // previous input and output; the mono form uses these
  float rightInput, rightOutput;
};

void init(DcFilter& filter);

}  // namespace qlt
