#include "synth/dsp/oscillator.h"

#include <cmath>

#include "synth/constants.h"
#include "synth/dsp/filter.h"
#include "synth/dsp/math.h"

namespace qlt {

namespace {

constexpr uint32_t kSeeds[3] = {0xdeadbeefu, 0xbaadf00du, 0xd3adc0deu};

constexpr float kAuxLevel = 0.6000000238418579f;  // the two sides of an aux bus summed to mono

// How a mode's value v meets the buffer sample x. Modes 1 to 4 add, modes 5 to 7 replace; ring
// modulation multiplies in both.
template <bool kRing>
inline float addTo(float x, float v) {
  return kRing ? x * v : x + v;
}

template <bool kRing>
inline float replace(float x, float v) {
  return kRing ? x * v : v;
}

// Where the sample interval (phase − increment, phase] lies relative to the cycle's breakpoint
// K and its start: 4a + 2w + b, where a says the interval begins before K, w that it crosses
// the cycle start (the addition that led to `phase` carried) and b that it ends before K. The
// comparisons are on the unsigned 32-bit values.
inline uint32_t crossingState(uint32_t phase, uint32_t increment, uint32_t threshold) {
  const uint32_t a = (phase - increment) < threshold ? 1u : 0u;
  const uint32_t w = phase < increment ? 1u : 0u;
  const uint32_t b = phase < threshold ? 1u : 0u;
  return (a << 2) | (w << 1) | b;
}

// The triangle rises from −g at phase 0 to +g at K and falls back to −g at 1; each sample is
// its mean over (P − f, P], in closed form per crossing state. A is the rising slope ÷ 2, B the
// falling one ÷ 2 (A is infinite at K = 0, where no state uses it).
template <bool kRing>
void renderTriSaw(Oscillator& osc, float* buffer, uint32_t count) {
  const uint32_t increment = osc.increment;
  const uint32_t threshold = osc.shapeThreshold;
  const float g = osc.gain;
  const float f = phaseToUnit(increment);
  const float k = phaseToUnit(threshold);
  const float slopeA = g / k;
  const float slopeB = -g / (1.0f - k);
  const float oneMinusF = 1.0f - f;
  uint32_t phase = osc.phase;
  for (uint32_t i = 0; i < count; ++i) {
    const float x = phaseToUnit(phase) - k;  // X = P − K
    float v;
    switch (crossingState(phase, increment, threshold)) {
      case 0:
      case 6:  // inside the falling part (6: apex, cycle start and apex again)
        v = g + slopeB * (2.0f * x - f);
        break;
      case 1:
      case 5:  // inside the rising part
        v = g + slopeA * (2.0f * x - f);
        break;
      case 4: {  // crossed the apex
        const float before = x - f;
        v = g + (slopeB * (x * x) - slopeA * (before * before)) / f;
        break;
      }
      case 3: {  // crossed the cycle start
        const float fallen = 1.0f + x - f;
        v = g - (g + slopeB * (fallen * fallen) - slopeA * (x * x)) / f;
        break;
      }
      case 7:  // crossed the apex, then the cycle start
        v = g - (g + slopeA * oneMinusF * (2.0f * x + 1.0f - f)) / f;
        break;
      default:  // 2: crossed the cycle start, the whole rising part and the apex
        v = g - (g + slopeB * oneMinusF * (2.0f * x + 1.0f - f)) / f;
        break;
    }
    buffer[i] = addTo<kRing>(buffer[i], v);
    phase += increment;
  }
  osc.phase = phase;
}

// The pulse is +g before K and −g from K to the cycle's end; each sample is its mean over
// (P − f, P]. Q1 and Q2 are the means when the interval holds the whole of one part.
template <bool kRing>
void renderPulse(Oscillator& osc, float* buffer, uint32_t count) {
  const uint32_t increment = osc.increment;
  const uint32_t threshold = osc.shapeThreshold;
  const float g = osc.gain;
  const float f = phaseToUnit(increment);
  const float k = phaseToUnit(threshold);
  // At increment 0 these are not finite, but no crossing state arises then.
  const float q1 = g + (2.0f * k - 2.0f) * g / f;
  const float q2 = 2.0f * k * g / f - g;
  uint32_t phase = osc.phase;
  for (uint32_t i = 0; i < count; ++i) {
    const float p = phaseToUnit(phase);
    float v;
    switch (crossingState(phase, increment, threshold)) {
      case 0:
      case 6:
        v = -g;
        break;
      case 1:
      case 5:
        v = g;
        break;
      case 4:  // fell at K
        v = g + 2.0f * (k - p) * g / f;
        break;
      case 3:  // rose at the cycle start
        v = 2.0f * p * g / f - g;
        break;
      case 7:  // fell at K, rose at the cycle start
        v = q1;
        break;
      default:  // 2: rose at the cycle start, fell at K
        v = q2;
        break;
    }
    buffer[i] = addTo<kRing>(buffer[i], v);
    phase += increment;
  }
  osc.phase = phase;
}

// The phase folded into a quarter-cycle-symmetric ramp z in [−π/2, π/2), so that the sine's
// polynomial serves the whole cycle without a remainder: sin z = sin 2πP.
template <bool kRing>
void renderSine(Oscillator& osc, float* buffer, uint32_t count) {
  const uint32_t increment = osc.increment;
  const float g = osc.gain;
  uint32_t phase = osc.phase;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t u = phase + 0x40000000u;
    if (u >= 0x80000000u) u ^= 0xffffffffu;
    const float t = static_cast<float>(u >> 8) * (1.0f / 8388608.0f);  // exact, [0, 1)
    const float z = kPiFloat * (1.0f + t) - kThreeHalfPiFloat;
    const float v = g * z * sinePolynomial(z);
    buffer[i] = addTo<kRing>(buffer[i], v);
    phase += increment;
  }
  osc.phase = phase;
}

// White noise from the random generator through a state-variable filter whose output mixes
// the damped low- and high-pass parts with the band-pass part. The phase does not move.
template <bool kRing>
void renderNoise(Oscillator& osc, float* buffer, uint32_t count) {
  const float g = osc.gain;
  const float cutoff = osc.noiseCutoff;
  const float damping = osc.noiseDamping;
  uint32_t random = osc.randomState;
  float low = osc.noiseLow;
  float band = osc.noiseBand;
  for (uint32_t i = 0; i < count; ++i) {
    random = nextRandom(random);
    const float n = bipolarRandom(random);
    low = low + cutoff * band;
    const float high = n - damping * band - low;
    band = band + cutoff * high;
    const float v = g * (damping * (high + low) + band);
    buffer[i] = addTo<kRing>(buffer[i], v);
  }
  osc.randomState = random;
  osc.noiseLow = low;
  osc.noiseBand = band;
}

// A sine whose phase the buffer shifts by two cycles per unit: v = g sin 2π(2m + 1 + P).
template <bool kRing>
void renderFm(Oscillator& osc, float* buffer, uint32_t count) {
  const uint32_t increment = osc.increment;
  const float g = osc.gain;
  uint32_t phase = osc.phase;
  for (uint32_t i = 0; i < count; ++i) {
    const float m = buffer[i];
    const float v = g * approxSin(kTwoPiFloat * (2.0f * m + 1.0f + phaseToUnit(phase)));
    buffer[i] = replace<kRing>(m, v);
    phase += increment;
  }
  osc.phase = phase;
}

// One aux bus (interleaved stereo) summed to mono. The phase runs on as in the tone modes.
template <bool kRing>
void renderAux(Oscillator& osc, float* buffer, uint32_t count, const float* bus) {
  const float g = osc.gain;
  for (uint32_t i = 0; i < count; ++i) {
    const float v = (bus[2 * i] + bus[2 * i + 1]) * g * kAuxLevel;
    buffer[i] = replace<kRing>(buffer[i], v);
  }
  osc.phase += osc.increment * count;
}

}  // namespace

void init(Oscillator& osc, int index) {
  osc.phase = 0;
  osc.noiseLow = 0.0f;
  osc.noiseBand = 0.0f;
  osc.randomState = kSeeds[index];
}

void set(Oscillator& osc, std::span<const float, OscillatorParams::kCount> params,
         const SynthRates& rates) {
  using P = OscillatorParams;
  osc.mode = roundToInt(params[P::kWave]);
  osc.ringMod = roundToInt(params[P::kRingMod]);
  osc.pitchOffset = (params[P::kSemitones] - 64.0f) + (params[P::kFineTune] - 64.0f) * 0.0078125f;
  // The colour w in 0 … 1 places the breakpoint at w of the cycle; at w = 1 the conversion
  // saturates to 0x80000000 and the shift leaves 0, so colour 128 acts like colour 0.
  const float w = params[P::kTimbre] * 0.0078125f;
  osc.shapeThreshold = static_cast<uint32_t>(roundToInt(w * 2147483648.0f)) << 1;
  // A colour above 128 (a raw patch byte) would give the noise filter a negative damping, which
  // makes it grow without bound; the damping is held at 0 there, the undamped edge.
  osc.noiseDamping = 1.0f - std::sqrt(w < 1.0f ? w : 1.0f);
  osc.gain = params[P::kLevel] * 0.0078125f;
  updatePitch(osc, rates);
}

void updatePitch(Oscillator& osc, const SynthRates& rates) {
  // Offsets far above the parameters' range (raw patch bytes) would put the coefficient
  // beyond the noise filter's stable range; it is held at the edge.
  osc.noiseCutoff = stableStateVariableCutoff(
      curve10((osc.pitchOffset + 64.0f) * 0.0078125f) * rates.srRatio, osc.noiseDamping);
  osc.increment = noteIncrement(osc.note + osc.pitchOffset, rates.middleCIncrement);
}

void render(Oscillator& osc, float* buffer, uint32_t count, const float* auxBusA,
            const float* auxBusB) {
  const bool ring = (osc.ringMod & 1) != 0;
  switch (static_cast<OscMode>(osc.mode & 7)) {
    case OscMode::Off:
      return;
    case OscMode::TriSaw:
      return ring ? renderTriSaw<true>(osc, buffer, count)
                  : renderTriSaw<false>(osc, buffer, count);
    case OscMode::Pulse:
      return ring ? renderPulse<true>(osc, buffer, count) : renderPulse<false>(osc, buffer, count);
    case OscMode::Sine:
      return ring ? renderSine<true>(osc, buffer, count) : renderSine<false>(osc, buffer, count);
    case OscMode::Noise:
      return ring ? renderNoise<true>(osc, buffer, count) : renderNoise<false>(osc, buffer, count);
    case OscMode::Fm:
      return ring ? renderFm<true>(osc, buffer, count) : renderFm<false>(osc, buffer, count);
    case OscMode::AuxA:
      return ring ? renderAux<true>(osc, buffer, count, auxBusA)
                  : renderAux<false>(osc, buffer, count, auxBusA);
    case OscMode::AuxB:
      return ring ? renderAux<true>(osc, buffer, count, auxBusB)
                  : renderAux<false>(osc, buffer, count, auxBusB);
  }
}

}  // namespace qlt
