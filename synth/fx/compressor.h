// Look-ahead peak or RMS compressor, for each channel and the master bus.
#pragma once

#include "synth/rates.h"

namespace qlt {

struct Compressor {
  float gain;  // current gain applied to the signal
};

void init(Compressor& compressor);

// Nine parameter values: mode, per side, auto gain, look-ahead, threshold, ratio, attack,
// release, output gain (each 0 … 128).
void set(Compressor& compressor, const float* params, const SynthRates& rates);

}  // namespace qlt
