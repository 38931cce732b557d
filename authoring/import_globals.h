// The master settings an imported song starts with.
#pragma once

#include "authoring/module_model.h"

namespace qlt::authoring {

// A roomy reverb, a quiet echo an eighth and a dotted eighth note after the sound (at the
// song's first tempo), the high cut open, and a peak limiter on the master that holds each side
// below about 0.74: a General MIDI arrangement of several channels easily adds up past full
// scale, and a limiter on the mid signal alone lets wide stereo (chorus, panning) through.
void setImportGlobals(ModuleModel& model);

}  // namespace qlt::authoring
