#include "synth/master_bus.h"

#include "synth/synth.h"

namespace qlt {

// The master effects are not built yet: mainMix leaves the bus as the channels left it.
void configureMasterBus(Synth&) {}
void renderMasterBus(Synth&, uint32_t) {}
void updateChannelMeter(Synth&, int, uint32_t) {}

}  // namespace qlt
