#include "synth/fx/channel_strip.h"

namespace qlt {

void init(SynthChannel& channel) {
  init(channel.dcFilter);
  init(channel.compressor);
  init(channel.chorus);
}

// The strip's effects are not built yet: it passes nothing on.
void render(SynthChannel&, const float*, float*, const ChannelBuses&, uint32_t) {}

}  // namespace qlt
