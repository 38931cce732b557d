// Master reverb.
#pragma once

namespace qlt {

struct Reverb {
  float level;  // output level
};

void init(Reverb& reverb);

}  // namespace qlt
