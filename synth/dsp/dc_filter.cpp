#include "synth/dsp/dc_filter.h"

namespace qlt {

void init(DcFilter& filter) { filter = DcFilter{}; }

}  // namespace qlt
