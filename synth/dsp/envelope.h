// The voice's envelope: attack, decay, sloped sustain and release, stepped once per block.
// Its output is in parameter units (0 … 128 times its depth); envelope 1 of a voice is its
// loudness, and the voice ends when envelope 1 is off.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"

namespace qlt {

enum class EnvelopeStage : int32_t { Off = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct Envelope {
  float output;  // level × outputGain: what the modulation matrix and the voice see
  EnvelopeStage stage;
  float level;  // 0 … 128
  float attackStep;
  float decayFactor;
  float sustainLevel;
  float sustainFactor;  // above 1 rises, below 1 falls
  float releaseFactor;
  float outputGain;
};

// Stage Off; nothing else changes (the level stays where it was).
void init(Envelope& envelope);

// Six parameter values: attack, decay, sustain, sustain slope, release, depth (each 0 … 128;
// an unmodulated patch byte may reach 255). Attack is a linear rise per step, decay and release
// exponential falls, sustain the level where the decay stops, sustain slope a rise (above 64)
// or fall (below 64) per step while the key is held, depth the output scale (128: 1).
void set(Envelope& envelope, std::span<const float, EnvelopeParams::kCount> params);

// One control step (one block); `gate` is true while the note is held. A released key
// moves every sounding stage to the release, a held key moves an ended or releasing envelope
// to the attack, and the new stage's step runs at once. The envelope ends (Off, level 0) when
// its level falls to 2^−13 or below. Afterwards `output` = `level` × `outputGain`.
void tick(Envelope& envelope, bool gate);

}  // namespace qlt
