#include "synth/dsp/lfo.h"

#include "synth/constants.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

constexpr int32_t kNegative = 1;  // polarity: 0 … −depth
constexpr int32_t kBipolar = 2;   // polarity: −depth/2 … depth/2

// The last phase of a cycle, where a one-shot stops. As a shape value it is 1 − 2^−23, the top
// of a saw and the high half of a square.
constexpr uint32_t kPhaseTop = 0xffffffffu;

}  // namespace

void init(Lfo& lfo, uint32_t seed) {
  lfo.phase = 0;
  lfo.lastPhase = 0;
  lfo.randomState = seed;
}

void set(Lfo& lfo, std::span<const float, LfoParams::kCount> params) {
  using P = LfoParams;
  lfo.mode = roundToInt(params[P::kShape]);
  lfo.restart = roundToInt(params[P::kRestart]);
  lfo.oneShot = roundToInt(params[P::kOneShot]);
  // 2^30 × 2^(10 (p/128 − 1)) per step: 2^20 at 0 (a cycle in 4096 steps, 11.9 s at
  // 44100 Hz), 2^25 at 64 (2.69 Hz), 2^30 at 128 (86 Hz). From about 141 on (raw patch bytes
  // go up to 255) the conversion saturates at 2^31: half a cycle per step.
  lfo.rate = static_cast<uint32_t>(
      roundToInt(curve10(params[P::kRate] * 0.0078125f) * 2147483648.0f * 0.5f));
  // p/128 of a cycle. The conversion gives p/128 × 2^31 and the shift doubles it; at 128 and
  // above it saturates at 2^31, which the shift turns into phase 0.
  lfo.startPhase = static_cast<uint32_t>(roundToInt(params[P::kPhase] * 0.0078125f * 2147483648.0f))
                   << 1;
  const int32_t polarity = roundToInt(params[P::kPolarity]);
  const float amount = params[P::kDepth];
  lfo.depth = polarity == kNegative ? -amount : amount;
  lfo.offset = polarity == kBipolar ? -0.5f * amount : 0.0f;
}

void noteOn(Lfo& lfo) {
  if (lfo.restart == 0) return;
  lfo.phase = lfo.startPhase;
  // Above every start phase, so that a sample-and-hold draws a new value at the first step.
  lfo.lastPhase = 0xffffffffu;
}

void tick(Lfo& lfo) {
  const uint32_t phase = lfo.phase;
  float shape;
  // The shape is chosen by the low three bits of the mode; 5, 6 and 7 are saws too.
  switch (static_cast<uint32_t>(lfo.mode) & 7u) {
    case static_cast<uint32_t>(LfoShape::Triangle): {
      // The doubled phase rises over the first half cycle; over the second its complement
      // falls back.
      const uint32_t doubled = phase << 1;
      shape = phaseToUnit((phase & 0x80000000u) != 0 ? ~doubled : doubled);
      break;
    }
    case static_cast<uint32_t>(LfoShape::Square):
      shape = phase < 0x80000000u ? 0.0f : phaseToUnit(kPhaseTop);
      break;
    case static_cast<uint32_t>(LfoShape::Sine):
      // Starts at 0.5 and rises.
      shape = 0.5f + 0.5f * approxSin(kTwoPiFloat * phaseToUnit(phase));
      break;
    case static_cast<uint32_t>(LfoShape::SampleHold):
      // A new value at the first step of every cycle: the phase has wrapped since the last
      // step, or a key-synchronised note-on has just set `lastPhase` above it.
      if (phase < lfo.lastPhase) lfo.randomState = nextRandom(lfo.randomState);
      lfo.lastPhase = phase;
      shape = phaseToUnit(lfo.randomState);
      break;
    default:  // Saw
      shape = phaseToUnit(phase);
      break;
  }
  lfo.output = shape * lfo.depth + lfo.offset;

  // One-shot: the cycle's end holds the phase at its top; every later step carries again and
  // so keeps it there, until a key-synchronised note-on restarts the cycle.
  const uint32_t next = phase + lfo.rate;
  lfo.phase = next < phase && lfo.oneShot != 0 ? kPhaseTop : next;
}

}  // namespace qlt
