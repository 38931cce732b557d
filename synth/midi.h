// Handlers of the synthesizer's message language, called by Synth::processMessages: the
// notes, controllers and programs of one channel.
#pragma once

#include <cstdint>

namespace qlt {

struct Synth;

void noteOff(Synth& synth, int channel, uint8_t note);
void noteOn(Synth& synth, int channel, uint8_t note, uint8_t velocity);
void controlChange(Synth& synth, int channel, uint8_t controller, uint8_t value);
void programChange(Synth& synth, int channel, uint8_t program);

}  // namespace qlt
