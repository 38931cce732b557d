// The voice's oscillator: alias-reduced tone modes, filtered noise, phase modulation by the
// earlier oscillators, or one of the channel strips' aux buses. Rendered into the voice's mono
// buffer, adding to it, multiplying it (ring modulation) or replacing it.
//
// The tone modes are alias-reduced by exact integration: each output sample is the mean of the
// ideal waveform over the phase interval the oscillator crossed during that sample.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

// What an oscillator renders. Modes 1 to 4 add to the buffer, modes 5 to 7 replace it; with
// ring modulation every mode but Off multiplies it instead.
enum class OscMode : int32_t {
  Off = 0,     // nothing: buffer and phase stay as they are
  TriSaw = 1,  // triangle of variable symmetry: falling saw (colour 0) … rising saw (127)
  Pulse = 2,   // pulse of variable width: square at colour 64
  Sine = 3,    // sine, from the phase folded onto the polynomial of approxSin
  Noise = 4,   // white noise through a resonant state-variable filter; the phase stands still
  Fm = 5,      // sine phase-modulated by the buffer: a buffer value of 1 shifts it two cycles
  AuxA = 6,    // the channel strips' aux bus A, summed to mono
  AuxB = 7,    // the same for aux bus B
};

struct Oscillator {
  // The rounded parameters as they are (a raw patch byte reaches 255): the wave is OscMode by
  // its low three bits, ring modulation acts on bit 0.
  int32_t mode;
  int32_t ringMod;          // bit 0 set: multiply the buffer instead of adding to it
  uint32_t phase;           // one cycle = 2^32
  uint32_t increment;       // phase step per sample; 2^31 at and above half the sample rate
  uint32_t shapeThreshold;  // breakpoint of the cycle (pulse width, triangle apex), 0 … 2^32−2
  float noiseCutoff;        // noise filter frequency coefficient, 2^−10 … 1 (× srRatio)
  float noiseDamping;       // noise filter damping, 1 (colour 0) … 0 (colour 128)
  uint32_t randomState;
  float gain;         // output level, 0 … 1
  float noiseLow;     // noise filter low-pass state
  float noiseBand;    // noise filter band-pass state
  float note;         // voice note plus voice transpose, written by the voice
  float pitchOffset;  // this oscillator's offset, semitones (−64.5 … +64.5)
};

// Phase 0, noise filter cleared, random state seeded by the oscillator's index in its voice
// (0, 1 or 2). Other fields are left alone.
void init(Oscillator& osc, int index);

// Six parameter values: wave, ring modulation, semitones, fine tune, timbre (colour), level
// (each 0 … 128). Derives mode, ring flag, pitch offset, gain, shape threshold and noise
// damping, then calls updatePitch. The voice writes `note` first.
void set(Oscillator& osc, std::span<const float, OscillatorParams::kCount> params,
         const SynthRates& rates);

// Recomputes the phase increment (from `note` + `pitchOffset`) and the noise cutoff (from
// `pitchOffset` alone: the noise band follows the oscillator's tuning, not the played note).
void updatePitch(Oscillator& osc, const SynthRates& rates);

// Renders `count` samples into the mono `buffer` in place, by mode, and keeps the phase (and
// the noise state) for the next block. `auxBusA` and `auxBusB` are the current block's aux
// buses (`count` interleaved stereo frames each), which only the aux modes read. Allocates
// nothing.
void render(Oscillator& osc, float* buffer, uint32_t count, const float* auxBusA,
            const float* auxBusB);

}  // namespace qlt
