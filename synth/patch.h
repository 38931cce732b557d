// Patch bank access and the per-block parameter refresh through the modulation matrix.
#pragma once

namespace qlt {

struct Synth;

// Reloads voice `voice`'s 59 parameters from its channel's patch, with modulation applied.
void refreshVoiceParameters(Synth& synth, int voice);

// Reloads channel `channel`'s 29 parameters from its patch, with modulation applied.
void refreshChannelParameters(Synth& synth, int channel);

}  // namespace qlt
