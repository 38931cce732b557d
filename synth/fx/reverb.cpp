#include "synth/fx/reverb.h"

namespace qlt {

void init(Reverb& reverb) { reverb = Reverb{}; }

}  // namespace qlt
