// The voice's low-frequency oscillator, stepped once per block: saw, triangle, square, sine
// or sample-and-hold, positive, negative or bipolar, free-running, key-synchronised or
// one-shot. Its output is in parameter units.
#pragma once

#include <cstdint>

namespace qlt {

enum class LfoShape : int32_t { Saw = 0, Triangle = 1, Square = 2, Sine = 3, SampleHold = 4 };

struct Lfo {
  float output;
  int32_t mode;     // LfoShape; 5, 6 and 7 act as Saw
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

// Seven parameter values: shape, restart, one-shot, rate, phase, polarity, depth.
void set(Lfo& lfo, const float* params);

// At note-on a key-synchronised LFO restarts from its start phase.
void noteOn(Lfo& lfo);

// One control step.
void tick(Lfo& lfo);

}  // namespace qlt
