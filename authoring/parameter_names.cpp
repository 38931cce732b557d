/*
 * Fills the patch, global and modulation-source name tables and proves at compile time that each
 * name sits at the index the parameter layout gives its value. The patch table lists the voice's
 * parameters, then the channel's, whose indices come from channelParameterNumber. Single
 * parameters are checked by direct comparison, and repeated units by groupNamed, which matches a
 * prefix plus a shared list of suffixes. The table sizes come from the layout, so a surplus name
 * fails to compile, and a reordering on either side fails a static_assert instead of mislabelling
 * values.
 */
#include "authoring/parameter_names.h"

#include <initializer_list>

namespace qlt::authoring {

// The names are laid out a group to a line, in the layout's groups; the checks below hold each
// group's names to the place and order the layout gives its values.
// clang-format off
constexpr std::array<std::string_view, PatchLayout::kParameterCount> kPatchParameterNames = {
    // The voice (VoiceParams)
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
    // The channel (ChannelParams)
    "channelVolume", "auxAReturn", "auxBReturn", "auxASend", "auxBSend", "reverbSend",
    "delaySend", "effectOrder", "bassBoostAmount",
    "channelDistMode", "channelDistDrive", "channelDistParamA", "channelDistParamB",
    "chorusMix", "chorusFeedback", "chorusDelayLeft", "chorusDelayRight", "chorusModRate",
    "chorusModDepth", "chorusModPhase",
    "channelCompMode", "channelCompPerSide", "channelCompAutoGain", "channelCompLookahead",
    "channelCompThreshold", "channelCompRatio", "channelCompAttack", "channelCompRelease",
    "channelCompOutGain",
};

// Laid out like the patch table, group by group: reverb, delay, the two master cuts, then the
// master compressor; the last checks in the file hold it to GlobalParams.
constexpr std::array<std::string_view, GlobalParams::kCount> kGlobalParameterNames = {
    "reverbDecay", "reverbDamping", "reverbBassCut", "reverbLevel",
    "delayMix", "delayFeedback", "delayTimeLeft", "delayTimeRight", "delayModRate",
    "delayModDepth", "delayModPhase",
    "masterLowCut", "masterHighCut",
    "masterCompMode", "masterCompPerSide", "masterCompAutoGain", "masterCompLookahead",
    "masterCompThreshold", "masterCompRatio", "masterCompAttack", "masterCompRelease",
    "masterCompOutGain",
};
// clang-format on

constexpr std::array<std::string_view, kModulationSourceCount> kModulationSourceNames = {
    "Velocity",    "Controller1", "Controller2", "Controller3", "Controller4",
    "Controller5", "Controller6", "Controller7", "Env1",        "Env2",
    "Lfo1",        "Lfo2",        "Note",
};

namespace {

// The value names of each kind of unit, in the order of its `…Params` indices.
constexpr std::array<std::string_view, OscillatorParams::kCount> kOscillatorNames = {
    "Wave", "RingMod", "Semitones", "FineTune", "Timbre", "Level"};
// Shared by both voice filters, so filter 1 and filter 2 must keep one value order.
constexpr std::array<std::string_view, FilterParams::kCount> kFilterNames = {"Mode", "Cutoff",
                                                                             "Resonance"};
// Shared by the voice distortion ("voiceDist") and the channel distortion ("channelDist"), so both
// units' values come in this one order.
constexpr std::array<std::string_view, DistortionParams::kCount> kDistortionNames = {
    "Mode", "Drive", "ParamA", "ParamB"};
// Shared by both envelopes, six values each.
constexpr std::array<std::string_view, EnvelopeParams::kCount> kEnvelopeNames = {
    "Attack", "Decay", "Sustain", "SustainSlope", "Release", "Depth"};
// Shared by both LFOs, seven values each.
constexpr std::array<std::string_view, LfoParams::kCount> kLfoNames = {
    "Shape", "Restart", "OneShot", "Rate", "Phase", "Polarity", "Depth"};
// Chorus and delay share ModulatedDelayParams and so the same count, but they name their two delay
// values differently (DelayLeft against TimeLeft), hence two suffix lists of one length.
constexpr std::array<std::string_view, ModulatedDelayParams::kCount> kChorusNames = {
    "Mix", "Feedback", "DelayLeft", "DelayRight", "ModRate", "ModDepth", "ModPhase"};
// Used only for the global delay.
constexpr std::array<std::string_view, ModulatedDelayParams::kCount> kDelayNames = {
    "Mix", "Feedback", "TimeLeft", "TimeRight", "ModRate", "ModDepth", "ModPhase"};
// Shared by the channel compressor ("channelComp") and the master compressor ("masterComp"), nine
// values each.
constexpr std::array<std::string_view, CompressorParams::kCount> kCompressorNames = {
    "Mode",  "PerSide", "AutoGain", "Lookahead", "Threshold",
    "Ratio", "Attack",  "Release",  "OutGain"};
constexpr std::array<std::string_view, ReverbParams::kCount> kReverbNames = {"Decay", "Damping",
                                                                             "BassCut", "Level"};

// Whether the names from `first` on are `prefix` followed by each of `values`, in order.
template <size_t N, size_t M>
constexpr bool groupNamed(const std::array<std::string_view, N>& names, int first,
                          std::string_view prefix, const std::array<std::string_view, M>& values) {
  // Checks exactly the M names from `first` on; names before `first` or from `first + M` on are
  // left to other checks.
  for (size_t i = 0; i < M; ++i) {
    const std::string_view name = names[static_cast<size_t>(first) + i];
    // The prefix must lead and the rest must equal the suffix exactly: with prefix "osc1" and
    // suffix "Wave", "osc1Wave" passes, "osc1Waves" fails because its remainder "Waves" differs,
    // and "osc2Wave" fails the prefix test.
    if (!name.starts_with(prefix) || name.substr(prefix.size()) != values[i]) return false;
  }
  return true;
}

// Short name for the checks below: turns a ChannelParams index into its patch parameter number,
// the index of that name in the patch table.
constexpr int channel(int channelParam) { return channelParameterNumber(channelParam); }

}  // namespace

// Single voice parameters are compared one by one; pan and transpose open the table.
static_assert(kPatchParameterNames[VoiceParams::kPan] == "pan");
static_assert(kPatchParameterNames[VoiceParams::kTranspose] == "transpose");
// Each oscillator's six names must start at its unit's index: for osc1, the entry at
// VoiceParams::kOsc1 + 2 must read "osc1Semitones".
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kOsc1, "osc1", kOscillatorNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kOsc2, "osc2", kOscillatorNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kOsc3, "osc3", kOscillatorNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kFilter1, "filter1", kFilterNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kFilter2, "filter2", kFilterNames));
static_assert(kPatchParameterNames[VoiceParams::kFilterRouting] == "filterRouting");
static_assert(kPatchParameterNames[VoiceParams::kFilterBalance] == "filterBalance");
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kDistortion, "voiceDist",
                         kDistortionNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kEnv1, "env1", kEnvelopeNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kEnv2, "env2", kEnvelopeNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kLfo1, "lfo1", kLfoNames));
static_assert(groupNamed(kPatchParameterNames, VoiceParams::kLfo2, "lfo2", kLfoNames));
// The last name listed for the voice.
static_assert(kPatchParameterNames[VoiceParams::kNoteReset] == "noteReset");

// Channel parameters are checked through channel(), so each name must sit at the patch number the
// layout derives, not at its raw ChannelParams index.
static_assert(kPatchParameterNames[channel(ChannelParams::kVolume)] == "channelVolume");
static_assert(kPatchParameterNames[channel(ChannelParams::kAuxAReturn)] == "auxAReturn");
static_assert(kPatchParameterNames[channel(ChannelParams::kAuxBReturn)] == "auxBReturn");
static_assert(kPatchParameterNames[channel(ChannelParams::kAuxASend)] == "auxASend");
static_assert(kPatchParameterNames[channel(ChannelParams::kAuxBSend)] == "auxBSend");
static_assert(kPatchParameterNames[channel(ChannelParams::kReverbSend)] == "reverbSend");
static_assert(kPatchParameterNames[channel(ChannelParams::kDelaySend)] == "delaySend");
static_assert(kPatchParameterNames[channel(ChannelParams::kEffectOrder)] == "effectOrder");
// The table's name carries "Amount" while the index is kBassBoost; this check is what ties the
// two.
static_assert(kPatchParameterNames[channel(ChannelParams::kBassBoost)] == "bassBoostAmount");
// A group check starts at channel(kDistortion), so the four names must follow one another from
// that patch number.
static_assert(groupNamed(kPatchParameterNames, channel(ChannelParams::kDistortion), "channelDist",
                         kDistortionNames));
static_assert(groupNamed(kPatchParameterNames, channel(ChannelParams::kChorus), "chorus",
                         kChorusNames));
static_assert(groupNamed(kPatchParameterNames, channel(ChannelParams::kCompressor), "channelComp",
                         kCompressorNames));

// Global groups index kGlobalParameterNames directly, with no conversion like channel().
static_assert(groupNamed(kGlobalParameterNames, GlobalParams::kReverb, "reverb", kReverbNames));
static_assert(groupNamed(kGlobalParameterNames, GlobalParams::kDelay, "delay", kDelayNames));
// The master cuts are single values, compared by name.
static_assert(kGlobalParameterNames[GlobalParams::kLowCut] == "masterLowCut");
static_assert(kGlobalParameterNames[GlobalParams::kHighCut] == "masterHighCut");
// Reuses the compressor suffixes under "masterComp", matching the channel compressor's value
// order.
static_assert(groupNamed(kGlobalParameterNames, GlobalParams::kCompressor, "masterComp",
                         kCompressorNames));

}  // namespace qlt::authoring
