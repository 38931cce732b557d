#include "synth/dsp/envelope.h"

#include "synth/dsp/math.h"

namespace qlt {

namespace {

// A level at or below 2^−13 counts as silence: the envelope ends there.
constexpr float kFloor = 0.0001220703125f;
// The top of the level range, reached at the end of the attack.
constexpr float kTop = 128.0f;

constexpr EnvelopeStage kOff = EnvelopeStage::Off;
constexpr EnvelopeStage kAttack = EnvelopeStage::Attack;
constexpr EnvelopeStage kDecay = EnvelopeStage::Decay;
constexpr EnvelopeStage kSustain = EnvelopeStage::Sustain;
constexpr EnvelopeStage kRelease = EnvelopeStage::Release;

// Per-step factor of an exponential fall: 1 − 2^(−11 p/128), 0 at p = 0 (gone in one step),
// 0.9779 at 64, 0.99948 at 127.
float fallFactor(float p) { return 1.0f - curve11(1.0f - p * 0.0078125f); }

}  // namespace

void init(Envelope& envelope) { envelope.stage = kOff; }

void set(Envelope& envelope, std::span<const float, EnvelopeParams::kCount> params) {
  using P = EnvelopeParams;
  // Linear attack: 128 per step at 0 (one step to the top), 2 at 64 (64 steps, 186 ms at
  // 44100 Hz), 2^−4.9 at 127 (3839 steps, 11.1 s).
  envelope.attackStep = exp2(7.0f - 0.09375f * params[P::kAttack]);
  envelope.decayFactor = fallFactor(params[P::kDecay]);
  envelope.sustainLevel = params[P::kSustain];
  // 2^((slope − 64) × 0.0019375) per step: 64 holds the level, 0 falls by 8 % a step, 127
  // rises by 9 % a step.
  envelope.sustainFactor = exp2((params[P::kSustainSlope] - 64.0f) * 0.0019374999683350325f);
  envelope.releaseFactor = fallFactor(params[P::kRelease]);
  envelope.outputGain = params[P::kDepth] * 0.0078125f;
}

void tick(Envelope& envelope, bool gate) {
  EnvelopeStage stage = envelope.stage;
  float level = envelope.level;

  // The gate decides the stage first, so that a change of the key takes effect in the same
  // step: a held key (re)starts the attack from an ended or releasing envelope, at the current
  // level; a released key sends every sounding stage to the release.
  if (gate) {
    if (stage == kOff || stage == kRelease) stage = kAttack;
  } else if (stage == kAttack || stage == kDecay || stage == kSustain) {
    stage = kRelease;
  }

  // Levels are never negative (every factor is at least 0), so the order of the comparisons
  // is the plain order of non-negative floats.
  switch (stage) {
    case kAttack:
      level += envelope.attackStep;
      if (level >= kTop) {
        level = kTop;
        stage = kDecay;
      }
      break;
    case kDecay:
      level *= envelope.decayFactor;
      if (level <= envelope.sustainLevel) {
        level = envelope.sustainLevel;
        stage = kSustain;
      } else if (level <= kFloor) {
        level = 0.0f;
        stage = kOff;
      }
      break;
    case kSustain:
      level *= envelope.sustainFactor;
      if (level <= kFloor) {
        level = 0.0f;
        stage = kOff;
      } else if (level >= kTop) {
        level = kTop;  // a rising sustain stops at the top and stays in the sustain
      }
      break;
    case kRelease:
      level *= envelope.releaseFactor;
      if (level <= kFloor) {
        level = 0.0f;
        stage = kOff;
      }
      break;
    default:  // Off with the key released: silent
      level = 0.0f;
      break;
  }

  envelope.stage = stage;
  envelope.level = level;
  envelope.output = level * envelope.outputGain;
}

}  // namespace qlt
