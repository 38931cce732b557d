// Stereo delay with a triangle-modulated, linearly interpolated read position, feedback and a
// signed wet/dry balance: the channels' chorus and flanger (2048-sample rings, in place on the
// channel's buffer) and the master delay (32768-sample rings, mono in, wet out added to the
// master mix).
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct ModulatedDelay {
  float* ringL;  // delay rings of mask + 1 samples, owned by the synthesizer instance
  float* ringR;
  int32_t mask;       // ring length − 1 (a power of two minus one)
  int32_t writePos;   // the slot written next
  int32_t delayLeft;  // base delays, samples
  int32_t delayRight;
  uint32_t phase;       // LFO phase; one cycle = 2^32
  int32_t phaseStep;    // per sample
  int32_t phaseOffset;  // the right side's LFO phase relative to the left's (modulo 2^32)
  int32_t depth;        // modulation depth, samples
  float feedback;
  float dry;
  float wet;
};

// Hands the unit its two rings of mask + 1 samples each.
void attach(ModulatedDelay& delay, float* ringL, float* ringR, int32_t mask);

// Clears the rings, the write position and the phase.
void init(ModulatedDelay& delay);

// Seven parameter values: mix, feedback, left delay, right delay, modulation rate, depth and
// phase (each 0 … 128).
void set(ModulatedDelay& delay, const float* params, const SynthRates& rates);

// A channel's chorus: `frames` interleaved stereo frames in place.
void render(ModulatedDelay& delay, float* buffer, uint32_t frames);

// The master delay: the mono `input` feeds both sides; the wet output is added to the
// interleaved stereo `output`.
void renderMaster(ModulatedDelay& delay, const float* input, float* output, uint32_t frames);

}  // namespace qlt
