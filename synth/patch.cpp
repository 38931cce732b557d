#include "synth/patch.h"

#include "synth/synth.h"

namespace qlt {

// The patch format is not read yet: parameters keep the values they have.
void refreshVoiceParameters(Synth&, int) {}
void refreshChannelParameters(Synth&, int) {}

}  // namespace qlt
