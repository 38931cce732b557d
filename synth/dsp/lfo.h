// The voice's low-frequency oscillator, stepped once per block: saw, triangle, square, sine
// or sample-and-hold, positive, negative or bipolar, free-running, key-synchronised or
// one-shot. Its output is in parameter units.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"

namespace qlt {

enum class LfoShape : int32_t { Saw = 0, Triangle = 1, Square = 2, Sine = 3, SampleHold = 4 };

struct Lfo {
  float output;
  // The rounded parameters as they are (a raw patch byte reaches 255): the shape is LfoShape
  // by its low three bits (5, 6 and 7 act as Saw), the two switches act when nonzero.
  int32_t mode;
  int32_t restart;  // nonzero: the phase restarts at note-on
  int32_t oneShot;  // nonzero: the phase stops at the end of the first cycle
  uint32_t rate;    // phase step per control step
  uint32_t phase;   // one cycle = 2^32
  uint32_t startPhase;
  float depth;   // signed scale of the shape value
  float offset;  // added after scaling
  uint32_t randomState;
  uint32_t lastPhase;  // phase at the previous step, for the sample-and-hold's cycle start
};

// Phase 0 and the random generator seeded with `seed` (the engine's free-running counter,
// unless the host has fixed the seeds).
void init(Lfo& lfo, uint32_t seed);

// Seven parameter values (each 0 … 128; an unmodulated patch byte may reach 255): shape,
// restart, one-shot (nearest integers), rate (2^20 … 2^30 phase per step, exponential),
// start phase (p/128 of a cycle), polarity (0 positive, 1 negative, 2 bipolar; other values
// positive) and depth (the output's span in parameter units).
void set(Lfo& lfo, std::span<const float, LfoParams::kCount> params);

// At note-on a key-synchronised LFO restarts from its start phase; a free-running one goes on.
void noteOn(Lfo& lfo);

// One control step (one block): `output` from the current phase, then the phase advances.
void tick(Lfo& lfo);

}  // namespace qlt
