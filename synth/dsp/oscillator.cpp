#include "synth/dsp/oscillator.h"

namespace qlt {

namespace {
constexpr uint32_t kSeeds[3] = {0xdeadbeefu, 0xbaadf00du, 0xd3adc0deu};
}  // namespace

void init(Oscillator& osc, int index) {
  osc.phase = 0;
  osc.noiseLow = 0.0f;
  osc.noiseBand = 0.0f;
  osc.randomState = kSeeds[index];
}

void set(Oscillator&, const float*, const SynthRates&) {}

void updatePitch(Oscillator&, const SynthRates&) {}

void render(Oscillator&, float*, uint32_t, const float*, const float*) {}

}  // namespace qlt
