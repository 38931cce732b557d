#include "authoring/parameter_names.h"

namespace qlt::tool {

// The names are laid out a unit to a line, as the layout groups them.
// clang-format off
const std::array<std::string_view, 88> kPatchParameterNames = {
    "pan", "transpose",
    "osc1Wave", "osc1RingMod", "osc1Semitones", "osc1FineTune", "osc1Timbre", "osc1Level",
    "osc2Wave", "osc2RingMod", "osc2Semitones", "osc2FineTune", "osc2Timbre", "osc2Level",
    "osc3Wave", "osc3RingMod", "osc3Semitones", "osc3FineTune", "osc3Timbre", "osc3Level",
    "filter1Mode", "filter1Cutoff", "filter1Resonance",
    "filter2Mode", "filter2Cutoff", "filter2Resonance",
    "filterRouting", "filterBalance",
    "voiceDistMode", "voiceDistDrive", "voiceDistParamA", "voiceDistParamB",
    "env1Attack", "env1Decay", "env1Sustain", "env1SustainSlope", "env1Release", "env1Depth",
    "env2Attack", "env2Decay", "env2Sustain", "env2SustainSlope", "env2Release", "env2Depth",
    "lfo1Shape", "lfo1Restart", "lfo1OneShot", "lfo1Rate", "lfo1Phase", "lfo1Polarity",
    "lfo1Depth",
    "lfo2Shape", "lfo2Restart", "lfo2OneShot", "lfo2Rate", "lfo2Phase", "lfo2Polarity",
    "lfo2Depth",
    "noteReset",
    "channelVolume", "auxAReturn", "auxBReturn", "auxASend", "auxBSend", "reverbSend",
    "delaySend", "effectOrder", "bassBoostAmount",
    "channelDistMode", "channelDistDrive", "channelDistParamA", "channelDistParamB",
    "chorusMix", "chorusFeedback", "chorusDelayLeft", "chorusDelayRight", "chorusModRate",
    "chorusModDepth", "chorusModPhase",
    "channelCompMode", "channelCompPerSide", "channelCompAutoGain", "channelCompLookahead",
    "channelCompThreshold", "channelCompRatio", "channelCompAttack", "channelCompRelease",
    "channelCompOutGain",
};

const std::array<std::string_view, 22> kGlobalParameterNames = {
    "reverbDecay", "reverbDamping", "reverbBassCut", "reverbLevel",
    "delayMix", "delayFeedback", "delayTimeLeft", "delayTimeRight", "delayModRate",
    "delayModDepth", "delayModPhase",
    "masterLowCut", "masterHighCut",
    "masterCompMode", "masterCompPerSide", "masterCompAutoGain", "masterCompLookahead",
    "masterCompThreshold", "masterCompRatio", "masterCompAttack", "masterCompRelease",
    "masterCompOutGain",
};
// clang-format on

const std::array<std::string_view, 13> kModulationSourceNames = {
    "Velocity",    "Controller1", "Controller2", "Controller3", "Controller4",
    "Controller5", "Controller6", "Controller7", "Env1",        "Env2",
    "Lfo1",        "Lfo2",        "Note",
};

}  // namespace qlt::tool
