// The voice's envelope: attack, decay, sloped sustain and release, stepped once per block.
// Its output is in parameter units (0 … 128 times its depth); envelope 1 of a voice is its
// loudness, and the voice ends when envelope 1 is off.
#pragma once

#include <cstdint>

namespace qlt {

enum class EnvelopeStage : int32_t { Off = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct Envelope {
  float output;  // level × outputGain: what the modulation matrix and the voice see
  int32_t stage;  // EnvelopeStage
  float level;    // 0 … 128
  float attackStep;
  float decayFactor;
  float sustainLevel;
  float sustainFactor;  // above 1 rises, below 1 falls
  float releaseFactor;
  float outputGain;
};

// Stage Off; nothing else changes.
void init(Envelope& envelope);

// Six parameter values: attack, decay, sustain, sustain slope, release, depth (each 0 … 128).
void set(Envelope& envelope, const float* params);

// One control step; `gate` is nonzero while the note is held.
void tick(Envelope& envelope, int32_t gate);

}  // namespace qlt
