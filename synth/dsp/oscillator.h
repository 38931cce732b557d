// The voice's oscillator: alias-reduced tone modes, filtered noise, phase modulation by the
// earlier oscillators, or one of the channel strips' aux buses. Rendered into the voice's mono
// buffer, adding to it, multiplying it (ring modulation) or replacing it.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

enum class OscMode : int32_t { Off = 0, TriSaw = 1, Pulse = 2, Sine = 3, Noise = 4, Fm = 5, AuxA = 6, AuxB = 7 };

struct Oscillator {
  int32_t mode;             // OscMode; the renderer uses the low 3 bits
  int32_t ringMod;          // bit 0 set: multiply the buffer instead of adding to it
  uint32_t phase;           // one cycle = 2^32
  uint32_t increment;       // phase step per sample
  uint32_t shapeThreshold;  // breakpoint of the cycle (pulse width, triangle apex)
  float noiseCutoff;        // noise filter frequency coefficient
  float noiseDamping;       // noise filter damping
  uint32_t randomState;
  float gain;
  float noiseLow;   // noise filter low-pass state
  float noiseBand;  // noise filter band-pass state
  float note;         // voice note plus voice transpose, written by the voice
  float pitchOffset;  // this oscillator's offset, semitones
};

// Phase 0, noise filter cleared, random state seeded by the oscillator's index in its voice
// (0, 1 or 2). Other fields are left alone.
void init(Oscillator& osc, int index);

// Six parameter values: wave, ring modulation, semitones, fine tune, timbre, level (each
// 0 … 128). The voice writes `note` first.
void set(Oscillator& osc, const float* params, const SynthRates& rates);

// Recomputes the phase increment and the noise cutoff from `note` and `pitchOffset`.
void updatePitch(Oscillator& osc, const SynthRates& rates);

// Renders `count` samples into the mono `buffer` in place, by mode. `auxBusA` and `auxBusB`
// are the current block's aux buses (stereo frames), which the aux modes read.
void render(Oscillator& osc, float* buffer, uint32_t count, const float* auxBusA,
            const float* auxBusB);

}  // namespace qlt
