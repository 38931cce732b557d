// Parameter numbers of a patch and of the global block by name, for tests and benchmarks that
// state patches as data: `patch.set(param::kEnv1Attack, 4)`. Every number derives from the
// layout in synth/parameter_layout.h.
#pragma once

#include "synth/parameter_layout.h"

namespace qlt::test {

// Patch parameter numbers (bytes 0 … 87 of a patch).
namespace param {

// Voice-level parameters outside any group use their VoiceParams index unchanged as the patch
// parameter number.
inline constexpr int kPan = VoiceParams::kPan;
inline constexpr int kTranspose = VoiceParams::kTranspose;

// Oscillator 1.
inline constexpr int kOsc1Wave = VoiceParams::kOsc1 + OscillatorParams::kWave;
// Each oscillator number is the oscillator's base in VoiceParams plus the field's offset in
// OscillatorParams, so reordering either layout moves these names along without edits here.
inline constexpr int kOsc1RingMod = VoiceParams::kOsc1 + OscillatorParams::kRingMod;
inline constexpr int kOsc1Semitones = VoiceParams::kOsc1 + OscillatorParams::kSemitones;
inline constexpr int kOsc1FineTune = VoiceParams::kOsc1 + OscillatorParams::kFineTune;
inline constexpr int kOsc1Timbre = VoiceParams::kOsc1 + OscillatorParams::kTimbre;
inline constexpr int kOsc1Level = VoiceParams::kOsc1 + OscillatorParams::kLevel;

// Oscillator 2.
inline constexpr int kOsc2Wave = VoiceParams::kOsc2 + OscillatorParams::kWave;
// These use the same offsets as oscillator 1 on the base VoiceParams::kOsc2, so kOsc2Level -
// kOsc2Wave equals kOsc1Level - kOsc1Wave.
inline constexpr int kOsc2RingMod = VoiceParams::kOsc2 + OscillatorParams::kRingMod;
inline constexpr int kOsc2Semitones = VoiceParams::kOsc2 + OscillatorParams::kSemitones;
inline constexpr int kOsc2FineTune = VoiceParams::kOsc2 + OscillatorParams::kFineTune;
inline constexpr int kOsc2Timbre = VoiceParams::kOsc2 + OscillatorParams::kTimbre;
inline constexpr int kOsc2Level = VoiceParams::kOsc2 + OscillatorParams::kLevel;

// Oscillator 3.
inline constexpr int kOsc3Wave = VoiceParams::kOsc3 + OscillatorParams::kWave;
// Oscillator 3 repeats the pattern on VoiceParams::kOsc3; osc(2, value) computes the same number
// only if the three oscillator bases lie OscillatorParams::kCount apart.
inline constexpr int kOsc3RingMod = VoiceParams::kOsc3 + OscillatorParams::kRingMod;
inline constexpr int kOsc3Semitones = VoiceParams::kOsc3 + OscillatorParams::kSemitones;
inline constexpr int kOsc3FineTune = VoiceParams::kOsc3 + OscillatorParams::kFineTune;
inline constexpr int kOsc3Timbre = VoiceParams::kOsc3 + OscillatorParams::kTimbre;
inline constexpr int kOsc3Level = VoiceParams::kOsc3 + OscillatorParams::kLevel;

// Filter 1.
inline constexpr int kFilter1Mode = VoiceParams::kFilter1 + FilterParams::kMode;
// Both filters share the FilterParams offsets, each added to its own base in VoiceParams.
inline constexpr int kFilter1Cutoff = VoiceParams::kFilter1 + FilterParams::kCutoff;
inline constexpr int kFilter1Resonance = VoiceParams::kFilter1 + FilterParams::kResonance;

// Filter 2.
inline constexpr int kFilter2Mode = VoiceParams::kFilter2 + FilterParams::kMode;
// The distance from kFilter1Cutoff to kFilter2Cutoff is VoiceParams::kFilter2 -
// VoiceParams::kFilter1, the same for every filter field.
inline constexpr int kFilter2Cutoff = VoiceParams::kFilter2 + FilterParams::kCutoff;
inline constexpr int kFilter2Resonance = VoiceParams::kFilter2 + FilterParams::kResonance;

// Routing and balance belong to the voice, not to either filter, so they take no FilterParams
// offset.
inline constexpr int kFilterRouting = VoiceParams::kFilterRouting;
inline constexpr int kFilterBalance = VoiceParams::kFilterBalance;

// The voice's distortion.
inline constexpr int kVoiceDistMode = VoiceParams::kDistortion + DistortionParams::kMode;
// The voice's distortion uses the DistortionParams offsets on VoiceParams::kDistortion; the
// channel's distortion below uses the same offsets on ChannelParams::kDistortion, mapped through
// channelParameterNumber.
inline constexpr int kVoiceDistDrive = VoiceParams::kDistortion + DistortionParams::kDrive;
inline constexpr int kVoiceDistParamA = VoiceParams::kDistortion + DistortionParams::kParamA;
inline constexpr int kVoiceDistParamB = VoiceParams::kDistortion + DistortionParams::kParamB;

// Envelope 1.
inline constexpr int kEnv1Attack = VoiceParams::kEnv1 + EnvelopeParams::kAttack;
// Envelope numbers add EnvelopeParams offsets to VoiceParams::kEnv1, the same sums sinePatch uses
// when it sets them.
inline constexpr int kEnv1Decay = VoiceParams::kEnv1 + EnvelopeParams::kDecay;
inline constexpr int kEnv1Sustain = VoiceParams::kEnv1 + EnvelopeParams::kSustain;
inline constexpr int kEnv1SustainSlope = VoiceParams::kEnv1 + EnvelopeParams::kSustainSlope;
inline constexpr int kEnv1Release = VoiceParams::kEnv1 + EnvelopeParams::kRelease;
inline constexpr int kEnv1Depth = VoiceParams::kEnv1 + EnvelopeParams::kDepth;

// Envelope 2.
inline constexpr int kEnv2Attack = VoiceParams::kEnv2 + EnvelopeParams::kAttack;
// Envelope 2 uses the identical offsets on VoiceParams::kEnv2, so its numbers lie
// VoiceParams::kEnv2 - VoiceParams::kEnv1 above envelope 1's.
inline constexpr int kEnv2Decay = VoiceParams::kEnv2 + EnvelopeParams::kDecay;
inline constexpr int kEnv2Sustain = VoiceParams::kEnv2 + EnvelopeParams::kSustain;
inline constexpr int kEnv2SustainSlope = VoiceParams::kEnv2 + EnvelopeParams::kSustainSlope;
inline constexpr int kEnv2Release = VoiceParams::kEnv2 + EnvelopeParams::kRelease;
inline constexpr int kEnv2Depth = VoiceParams::kEnv2 + EnvelopeParams::kDepth;

// LFO 1.
inline constexpr int kLfo1Shape = VoiceParams::kLfo1 + LfoParams::kShape;
// LFO numbers add LfoParams offsets to the LFO's base in VoiceParams.
inline constexpr int kLfo1Restart = VoiceParams::kLfo1 + LfoParams::kRestart;
inline constexpr int kLfo1OneShot = VoiceParams::kLfo1 + LfoParams::kOneShot;
inline constexpr int kLfo1Rate = VoiceParams::kLfo1 + LfoParams::kRate;
inline constexpr int kLfo1Phase = VoiceParams::kLfo1 + LfoParams::kPhase;
inline constexpr int kLfo1Polarity = VoiceParams::kLfo1 + LfoParams::kPolarity;
inline constexpr int kLfo1Depth = VoiceParams::kLfo1 + LfoParams::kDepth;

// LFO 2.
inline constexpr int kLfo2Shape = VoiceParams::kLfo2 + LfoParams::kShape;
// LFO 2 mirrors LFO 1 on VoiceParams::kLfo2.
inline constexpr int kLfo2Restart = VoiceParams::kLfo2 + LfoParams::kRestart;
inline constexpr int kLfo2OneShot = VoiceParams::kLfo2 + LfoParams::kOneShot;
inline constexpr int kLfo2Rate = VoiceParams::kLfo2 + LfoParams::kRate;
inline constexpr int kLfo2Phase = VoiceParams::kLfo2 + LfoParams::kPhase;
inline constexpr int kLfo2Polarity = VoiceParams::kLfo2 + LfoParams::kPolarity;
inline constexpr int kLfo2Depth = VoiceParams::kLfo2 + LfoParams::kDepth;

// Like pan and transpose, this is a single voice-level byte with no group offset.
inline constexpr int kNoteReset = VoiceParams::kNoteReset;

// The channel's parameters.
inline constexpr int kVolume = channelParameterNumber(ChannelParams::kVolume);
// Channel parameters are indexed by ChannelParams and turned into patch parameter numbers by
// channelParameterNumber, so they share the numbering that TestPatch::set uses to index its
// parameter bytes.
inline constexpr int kAuxAReturn = channelParameterNumber(ChannelParams::kAuxAReturn);
inline constexpr int kAuxBReturn = channelParameterNumber(ChannelParams::kAuxBReturn);
inline constexpr int kAuxASend = channelParameterNumber(ChannelParams::kAuxASend);
inline constexpr int kAuxBSend = channelParameterNumber(ChannelParams::kAuxBSend);
inline constexpr int kReverbSend = channelParameterNumber(ChannelParams::kReverbSend);
inline constexpr int kDelaySend = channelParameterNumber(ChannelParams::kDelaySend);
inline constexpr int kEffectOrder = channelParameterNumber(ChannelParams::kEffectOrder);
inline constexpr int kBassBoost = channelParameterNumber(ChannelParams::kBassBoost);

// The channel's distortion.
inline constexpr int kChannelDistMode =
    channelParameterNumber(ChannelParams::kDistortion + DistortionParams::kMode);
// Grouped channel fields first add the field's offset to the group's base inside ChannelParams,
// then map the sum; the mapping is applied once, to the combined index.
inline constexpr int kChannelDistDrive =
    channelParameterNumber(ChannelParams::kDistortion + DistortionParams::kDrive);
inline constexpr int kChannelDistParamA =
    channelParameterNumber(ChannelParams::kDistortion + DistortionParams::kParamA);
inline constexpr int kChannelDistParamB =
    channelParameterNumber(ChannelParams::kDistortion + DistortionParams::kParamB);

// The channel's chorus.
inline constexpr int kChorusMix =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kMix);
// The chorus is a ModulatedDelayParams group, the same field set the master delay uses, placed
// here at ChannelParams::kChorus.
inline constexpr int kChorusFeedback =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kFeedback);
inline constexpr int kChorusTimeLeft =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kTimeLeft);
inline constexpr int kChorusTimeRight =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kTimeRight);
inline constexpr int kChorusModRate =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kModRate);
inline constexpr int kChorusModDepth =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kModDepth);
inline constexpr int kChorusModPhase =
    channelParameterNumber(ChannelParams::kChorus + ModulatedDelayParams::kModPhase);

// The channel's compressor.
inline constexpr int kChannelCompMode =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kMode);
// Compressor fields follow CompressorParams on ChannelParams::kCompressor; the master compressor
// in the global block uses the same offsets on GlobalParams::kCompressor.
inline constexpr int kChannelCompPerSide =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kPerSide);
inline constexpr int kChannelCompAutoGain =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kAutoGain);
inline constexpr int kChannelCompLookahead =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kLookahead);
inline constexpr int kChannelCompThreshold =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kThreshold);
inline constexpr int kChannelCompRatio =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kRatio);
inline constexpr int kChannelCompAttack =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kAttack);
inline constexpr int kChannelCompRelease =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kRelease);
inline constexpr int kChannelCompOutGain =
    channelParameterNumber(ChannelParams::kCompressor + CompressorParams::kOutGain);

// Parameter `value` (an `OscillatorParams` value) of oscillator `index` (0, 1 or 2).
constexpr int osc(int index, int value) {
  // Callers keep index within 0 … 2 and value below OscillatorParams::kCount; osc(1,
  // OscillatorParams::kLevel) is kOsc1 + OscillatorParams::kCount + kLevel.
  return VoiceParams::kOsc1 + index * OscillatorParams::kCount + value;
}

// Stops compiling when the channel compressor's out gain is no longer the last patch parameter,
// for example when the layout grows a parameter after it that has no name here.
static_assert(kChannelCompOutGain == PatchLayout::kParameterCount - 1);

}  // namespace param

// Global parameter numbers (bytes 0 … 21 of the global block).
namespace global {

// The reverb.
inline constexpr int kReverbDecay = GlobalParams::kReverb + ReverbParams::kDecay;
// Global numbers are offsets into the global block, not the patch: each adds the field's offset to
// the group's base in GlobalParams.
inline constexpr int kReverbDamping = GlobalParams::kReverb + ReverbParams::kDamping;
inline constexpr int kReverbBassCut = GlobalParams::kReverb + ReverbParams::kBassCut;
inline constexpr int kReverbLevel = GlobalParams::kReverb + ReverbParams::kLevel;

// The master delay.
inline constexpr int kDelayMix = GlobalParams::kDelay + ModulatedDelayParams::kMix;
// The master delay shares ModulatedDelayParams with the channel chorus, on base
// GlobalParams::kDelay.
inline constexpr int kDelayFeedback = GlobalParams::kDelay + ModulatedDelayParams::kFeedback;
inline constexpr int kDelayTimeLeft = GlobalParams::kDelay + ModulatedDelayParams::kTimeLeft;
inline constexpr int kDelayTimeRight = GlobalParams::kDelay + ModulatedDelayParams::kTimeRight;
inline constexpr int kDelayModRate = GlobalParams::kDelay + ModulatedDelayParams::kModRate;
inline constexpr int kDelayModDepth = GlobalParams::kDelay + ModulatedDelayParams::kModDepth;
inline constexpr int kDelayModPhase = GlobalParams::kDelay + ModulatedDelayParams::kModPhase;

// These are single bytes of the global block, with no group offset.
inline constexpr int kLowCut = GlobalParams::kLowCut;
inline constexpr int kHighCut = GlobalParams::kHighCut;

// The master compressor.
inline constexpr int kCompMode = GlobalParams::kCompressor + CompressorParams::kMode;
// Master compressor fields use the CompressorParams offsets on GlobalParams::kCompressor, matching
// the channel compressor field for field.
inline constexpr int kCompPerSide = GlobalParams::kCompressor + CompressorParams::kPerSide;
inline constexpr int kCompAutoGain = GlobalParams::kCompressor + CompressorParams::kAutoGain;
inline constexpr int kCompLookahead = GlobalParams::kCompressor + CompressorParams::kLookahead;
inline constexpr int kCompThreshold = GlobalParams::kCompressor + CompressorParams::kThreshold;
inline constexpr int kCompRatio = GlobalParams::kCompressor + CompressorParams::kRatio;
inline constexpr int kCompAttack = GlobalParams::kCompressor + CompressorParams::kAttack;
inline constexpr int kCompRelease = GlobalParams::kCompressor + CompressorParams::kRelease;
inline constexpr int kCompOutGain = GlobalParams::kCompressor + CompressorParams::kOutGain;

// Stops compiling when the master compressor's out gain is no longer the last byte of the global
// block, which ModuleBuilder sizes as GlobalParams::kCount.
static_assert(kCompOutGain == GlobalParams::kCount - 1);

}  // namespace global

}  // namespace qlt::test
