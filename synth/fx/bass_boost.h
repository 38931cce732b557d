// The channel's bass boost: a low shelf at 150 Hz whose strength follows its parameter.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct BassBoost {
  int32_t enabled;  // nonzero: the shelf runs
  float shelf;      // shelf factor A
};

// One parameter value, 0 … 128: off when it rounds to 0.
void set(BassBoost& boost, float amount, const SynthRates& rates);

}  // namespace qlt
