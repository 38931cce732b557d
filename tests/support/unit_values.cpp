/*
 * Converts each named-field record into the float array a unit's set takes, writing every field at
 * the index its layout constant names. Arrays start zeroed, so any index no field is written to
 * stays 0, and the fields' declaration order never matters here.
 */
#include "tests/support/unit_values.h"

namespace qlt::test {

// There are six fields, each placed at its OscillatorParams index, so level lands at
// out[OscillatorParams::kLevel] wherever the layout puts it.
std::array<float, OscillatorParams::kCount> values(const OscillatorValues& v) {
  std::array<float, OscillatorParams::kCount> out{};
  out[OscillatorParams::kWave] = v.wave;
  out[OscillatorParams::kRingMod] = v.ringMod;
  out[OscillatorParams::kSemitones] = v.semitones;
  out[OscillatorParams::kFineTune] = v.fineTune;
  out[OscillatorParams::kTimbre] = v.timbre;
  out[OscillatorParams::kLevel] = v.level;
  return out;
}

// Values pass through unchanged as floats, so a raw byte beyond 128 reaches the unit as given.
std::array<float, FilterParams::kCount> values(const FilterValues& v) {
  std::array<float, FilterParams::kCount> out{};
  out[FilterParams::kMode] = v.mode;
  out[FilterParams::kCutoff] = v.cutoff;
  out[FilterParams::kResonance] = v.resonance;
  return out;
}

// Four distortion fields, placed by DistortionParams index.
std::array<float, DistortionParams::kCount> values(const DistortionValues& v) {
  std::array<float, DistortionParams::kCount> out{};
  out[DistortionParams::kMode] = v.mode;
  out[DistortionParams::kDrive] = v.drive;
  out[DistortionParams::kParamA] = v.paramA;
  out[DistortionParams::kParamB] = v.paramB;
  return out;
}

// Six envelope fields, placed by EnvelopeParams index.
std::array<float, EnvelopeParams::kCount> values(const EnvelopeValues& v) {
  std::array<float, EnvelopeParams::kCount> out{};
  out[EnvelopeParams::kAttack] = v.attack;
  out[EnvelopeParams::kDecay] = v.decay;
  out[EnvelopeParams::kSustain] = v.sustain;
  out[EnvelopeParams::kSustainSlope] = v.sustainSlope;
  out[EnvelopeParams::kRelease] = v.release;
  out[EnvelopeParams::kDepth] = v.depth;
  return out;
}

// Seven fields; any LfoParams index beyond them keeps 0.
std::array<float, LfoParams::kCount> values(const LfoValues& v) {
  std::array<float, LfoParams::kCount> out{};
  out[LfoParams::kShape] = v.shape;
  out[LfoParams::kRestart] = v.restart;
  out[LfoParams::kOneShot] = v.oneShot;
  out[LfoParams::kRate] = v.rate;
  out[LfoParams::kPhase] = v.phase;
  out[LfoParams::kPolarity] = v.polarity;
  out[LfoParams::kDepth] = v.depth;
  return out;
}

// Serves both the channel chorus and the master delay, which share ModulatedDelayParams.
std::array<float, ModulatedDelayParams::kCount> values(const ModulatedDelayValues& v) {
  std::array<float, ModulatedDelayParams::kCount> out{};
  out[ModulatedDelayParams::kMix] = v.mix;
  out[ModulatedDelayParams::kFeedback] = v.feedback;
  out[ModulatedDelayParams::kTimeLeft] = v.timeLeft;
  out[ModulatedDelayParams::kTimeRight] = v.timeRight;
  out[ModulatedDelayParams::kModRate] = v.modRate;
  out[ModulatedDelayParams::kModDepth] = v.modDepth;
  out[ModulatedDelayParams::kModPhase] = v.modPhase;
  return out;
}

// Nine fields, the largest group, each placed by CompressorParams index.
std::array<float, CompressorParams::kCount> values(const CompressorValues& v) {
  std::array<float, CompressorParams::kCount> out{};
  out[CompressorParams::kMode] = v.mode;
  out[CompressorParams::kPerSide] = v.perSide;
  out[CompressorParams::kAutoGain] = v.autoGain;
  out[CompressorParams::kLookahead] = v.lookahead;
  out[CompressorParams::kThreshold] = v.threshold;
  out[CompressorParams::kRatio] = v.ratio;
  out[CompressorParams::kAttack] = v.attack;
  out[CompressorParams::kRelease] = v.release;
  out[CompressorParams::kOutGain] = v.outGain;
  return out;
}

// Four reverb fields, placed by ReverbParams index.
std::array<float, ReverbParams::kCount> values(const ReverbValues& v) {
  std::array<float, ReverbParams::kCount> out{};
  out[ReverbParams::kDecay] = v.decay;
  out[ReverbParams::kDamping] = v.damping;
  out[ReverbParams::kBassCut] = v.bassCut;
  out[ReverbParams::kLevel] = v.level;
  return out;
}

}  // namespace qlt::test
