// Look-ahead peak or RMS compressor, for each channel and the master bus.
#pragma once

namespace qlt {

struct Compressor {
  float gain;  // current gain applied to the signal
};

void init(Compressor& compressor);

}  // namespace qlt
