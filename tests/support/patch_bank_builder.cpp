/*
 * Provides a ready-made patch and a serializer that packs patches into a bank: an offset map, then
 * each patch's parameter bytes, polyphony and modulation entries.
 */
#include "tests/support/patch_bank_builder.h"

#include "tests/support/module_builder.h"

namespace qlt::test {

TestPatch sinePatch(uint8_t volume, uint8_t release) {
  TestPatch patch;
  constexpr int kOsc = VoiceParams::kOsc1;
  // 64 is the midpoint of the 0 … 128 value range, used here for pan, transpose, semitones and
  // fine tune.
  patch.set(VoiceParams::kPan, 64).set(VoiceParams::kTranspose, 64);
  patch.set(kOsc + OscillatorParams::kWave, 3).set(kOsc + OscillatorParams::kLevel, 100);
  patch.set(kOsc + OscillatorParams::kSemitones, 64).set(kOsc + OscillatorParams::kFineTune, 64);
  constexpr int kEnv = VoiceParams::kEnv1;
  patch.set(kEnv + EnvelopeParams::kAttack, 0).set(kEnv + EnvelopeParams::kSustain, 128);
  patch.set(kEnv + EnvelopeParams::kSustainSlope, 64).set(kEnv + EnvelopeParams::kRelease, release);
  patch.set(kEnv + EnvelopeParams::kDepth, 128);
  patch.set(channelParameterNumber(ChannelParams::kVolume), volume);
  constexpr int kChorus = ChannelParams::kChorus;
  patch.set(channelParameterNumber(kChorus + ModulatedDelayParams::kMix), 64);
  patch.set(channelParameterNumber(kChorus + ModulatedDelayParams::kFeedback), 64);
  return patch;
}

std::vector<uint8_t> buildPatchBank(const std::vector<TestPatch>& patches) {
  std::vector<uint8_t> body;
  std::vector<uint8_t> bank;
  // Offsets count from the bank's start, so the first one equals the map size: two patches give a
  // first offset of 8.
  const size_t mapSize = 4 * patches.size();
  for (const TestPatch& patch : patches) {
    putInt32(bank, static_cast<int32_t>(mapSize + body.size()));
    body.insert(body.end(), patch.parameters.begin(), patch.parameters.end());
    body.push_back(patch.polyphony);
    // The entry count is a single byte, and each entry adds three bytes.
    body.push_back(static_cast<uint8_t>(patch.modulation.size()));
    for (const auto& entry : patch.modulation) body.insert(body.end(), entry.begin(), entry.end());
  }
  bank.insert(bank.end(), body.begin(), body.end());
  return bank;
}

}  // namespace qlt::test
