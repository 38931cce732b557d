// DC blocking filter, stereo.
#pragma once

namespace qlt {

struct DcFilter {
  float inLeft, outLeft;    // previous input and output, left
  float inRight, outRight;  // previous input and output, right
};

void init(DcFilter& filter);

}  // namespace qlt
