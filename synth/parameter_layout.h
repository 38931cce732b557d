// The layout of the synthesizer's parameters: where each value sits in a patch, in the channel's
// part of it and among the 22 global bytes, and where each unit's group of values starts.
//
// A patch is a run of bytes:
//   0 … 58    the voice's 59 parameters (`VoiceParams`)
//   59 … 87   the channel's 29 parameters (`ChannelParams`, counted from 59)
//   88        polyphony: the most voices the channel may hold with this patch
//   89        M, the number of modulation entries
//   90 …      M entries of three bytes: source, amount, destination
// A parameter's number is its byte in the patch; modulation destinations use these numbers,
// so a destination from 88 on reaches nothing.
//
// Every value is a byte, nominally 0 … 127, turned to float by the unit it feeds. A unit's group
// is handed to it as a span whose size is the group's count (`parameterSlice`).
#pragma once

#include <cstddef>
#include <span>

namespace qlt {

// The six values of each oscillator.
struct OscillatorParams {
  static constexpr int kWave = 0;       // OscMode
  static constexpr int kRingMod = 1;    // odd: multiply what the oscillators before made
  static constexpr int kSemitones = 2;  // 64 = no shift
  static constexpr int kFineTune = 3;   // 64 = no shift, a step is 1/128 semitone
  static constexpr int kTimbre = 4;     // the wave's shape
  static constexpr int kLevel = 5;
  static constexpr int kCount = 6;
};

// The three values of each voice filter.
struct FilterParams {
  static constexpr int kMode = 0;  // FilterMode
  static constexpr int kCutoff = 1;
  static constexpr int kResonance = 2;
  static constexpr int kCount = 3;
};

// The four values of a distortion (the voice's and the channel's).
struct DistortionParams {
  static constexpr int kMode = 0;  // DistortionMode
  static constexpr int kDrive = 1;
  static constexpr int kParamA = 2;  // meaning depends on the mode
  static constexpr int kParamB = 3;
  static constexpr int kCount = 4;
};

// The six values of each envelope.
struct EnvelopeParams {
  static constexpr int kAttack = 0;
  static constexpr int kDecay = 1;
  static constexpr int kSustain = 2;
  static constexpr int kSustainSlope = 3;  // 64 = flat sustain
  static constexpr int kRelease = 4;
  static constexpr int kDepth = 5;
  static constexpr int kCount = 6;
};

// The seven values of each LFO.
struct LfoParams {
  static constexpr int kShape = 0;  // LfoShape
  static constexpr int kRestart = 1;
  static constexpr int kOneShot = 2;
  static constexpr int kRate = 3;
  static constexpr int kPhase = 4;
  static constexpr int kPolarity = 5;
  static constexpr int kDepth = 6;
  static constexpr int kCount = 7;
};

// The seven values of a modulated delay (the channel's chorus and the master delay).
struct ModulatedDelayParams {
  static constexpr int kMix = 0;
  static constexpr int kFeedback = 1;
  static constexpr int kTimeLeft = 2;
  static constexpr int kTimeRight = 3;
  static constexpr int kModRate = 4;
  static constexpr int kModDepth = 5;
  static constexpr int kModPhase = 6;
  static constexpr int kCount = 7;
};

// The nine values of a compressor (the channel's and the master's).
struct CompressorParams {
  static constexpr int kMode = 0;
  static constexpr int kPerSide = 1;
  static constexpr int kAutoGain = 2;
  static constexpr int kLookahead = 3;  // ms at 44100 Hz
  static constexpr int kThreshold = 4;
  static constexpr int kRatio = 5;
  static constexpr int kAttack = 6;
  static constexpr int kRelease = 7;
  static constexpr int kOutGain = 8;  // 64 = unity
  static constexpr int kCount = 9;
};

// The four values of the reverb.
struct ReverbParams {
  static constexpr int kDecay = 0;
  static constexpr int kDamping = 1;
  static constexpr int kBassCut = 2;
  static constexpr int kLevel = 3;
  static constexpr int kCount = 4;
};

// The voice's 59 parameters: patch bytes 0 … 58. A `k…` group name is the group's first value.
struct VoiceParams {
  static constexpr int kPan = 0;        // 0 left … 64 centre … 128 right
  static constexpr int kTranspose = 1;  // 64 = no shift, in semitones
  static constexpr int kOsc1 = 2;
  static constexpr int kOsc2 = 8;
  static constexpr int kOsc3 = 14;
  static constexpr int kFilter1 = 20;
  static constexpr int kFilter2 = 23;
  static constexpr int kFilterRouting = 26;  // FilterRouting
  static constexpr int kFilterBalance = 27;  // 64 = both filters at full level in parallel
  static constexpr int kDistortion = 28;
  static constexpr int kEnv1 = 32;
  static constexpr int kEnv2 = 38;
  static constexpr int kLfo1 = 44;
  static constexpr int kLfo2 = 51;
  static constexpr int kNoteReset = 58;  // what a note-on restarts: nothing, phases, all
  static constexpr int kCount = 59;
};

// The channel's 29 parameters, counted from the channel's first (patch byte 59).
struct ChannelParams {
  static constexpr int kVolume = 0;
  static constexpr int kAuxAReturn = 1;
  static constexpr int kAuxBReturn = 2;
  static constexpr int kAuxASend = 3;
  static constexpr int kAuxBSend = 4;
  static constexpr int kReverbSend = 5;
  static constexpr int kDelaySend = 6;
  static constexpr int kEffectOrder = 7;
  static constexpr int kBassBoost = 8;
  static constexpr int kDistortion = 9;
  static constexpr int kChorus = 13;
  static constexpr int kCompressor = 20;
  static constexpr int kCount = 29;
};

// The 22 global parameters of the master bus.
struct GlobalParams {
  static constexpr int kReverb = 0;
  static constexpr int kDelay = 4;
  static constexpr int kLowCut = 11;
  static constexpr int kHighCut = 12;
  static constexpr int kCompressor = 13;
  static constexpr int kCount = 22;
};

// The bytes of a patch.
struct PatchLayout {
  static constexpr int kParameterCount = VoiceParams::kCount + ChannelParams::kCount;  // 88
  static constexpr int kFirstChannelParameter = VoiceParams::kCount;                   // 59
  static constexpr int kPolyphony = kParameterCount;                                   // 88
  static constexpr int kModulationCount = kPolyphony + 1;                              // 89
  static constexpr int kModulationEntries = kModulationCount + 1;                      // 90
  static constexpr int kModulationEntrySize = 3;  // source, amount, destination
};

// The patch number of the channel parameter `channelParam` (a `ChannelParams` value).
constexpr int channelParameterNumber(int channelParam) {
  return PatchLayout::kFirstChannelParameter + channelParam;
}

// The `Count` values of a unit's group that starts at `first` in `params`.
template <size_t Count>
std::span<const float, Count> parameterSlice(const float* params, int first) {
  return std::span<const float, Count>(params + first, Count);
}

// Each group follows the one before it with no gap, and the groups fill their parts exactly.
static_assert(VoiceParams::kOsc2 == VoiceParams::kOsc1 + OscillatorParams::kCount);
static_assert(VoiceParams::kOsc3 == VoiceParams::kOsc2 + OscillatorParams::kCount);
static_assert(VoiceParams::kFilter1 == VoiceParams::kOsc3 + OscillatorParams::kCount);
static_assert(VoiceParams::kFilter2 == VoiceParams::kFilter1 + FilterParams::kCount);
static_assert(VoiceParams::kFilterRouting == VoiceParams::kFilter2 + FilterParams::kCount);
static_assert(VoiceParams::kFilterBalance == VoiceParams::kFilterRouting + 1);
static_assert(VoiceParams::kDistortion == VoiceParams::kFilterBalance + 1);
static_assert(VoiceParams::kEnv1 == VoiceParams::kDistortion + DistortionParams::kCount);
static_assert(VoiceParams::kEnv2 == VoiceParams::kEnv1 + EnvelopeParams::kCount);
static_assert(VoiceParams::kLfo1 == VoiceParams::kEnv2 + EnvelopeParams::kCount);
static_assert(VoiceParams::kLfo2 == VoiceParams::kLfo1 + LfoParams::kCount);
static_assert(VoiceParams::kNoteReset == VoiceParams::kLfo2 + LfoParams::kCount);
static_assert(VoiceParams::kCount == VoiceParams::kNoteReset + 1);
static_assert(ChannelParams::kDistortion == ChannelParams::kBassBoost + 1);
static_assert(ChannelParams::kChorus == ChannelParams::kDistortion + DistortionParams::kCount);
static_assert(ChannelParams::kCompressor == ChannelParams::kChorus + ModulatedDelayParams::kCount);
static_assert(ChannelParams::kCount == ChannelParams::kCompressor + CompressorParams::kCount);
static_assert(GlobalParams::kDelay == GlobalParams::kReverb + ReverbParams::kCount);
static_assert(GlobalParams::kLowCut == GlobalParams::kDelay + ModulatedDelayParams::kCount);
static_assert(GlobalParams::kHighCut == GlobalParams::kLowCut + 1);
static_assert(GlobalParams::kCompressor == GlobalParams::kHighCut + 1);
static_assert(GlobalParams::kCount == GlobalParams::kCompressor + CompressorParams::kCount);
static_assert(PatchLayout::kParameterCount == 88 && PatchLayout::kModulationEntries == 90);

}  // namespace qlt
