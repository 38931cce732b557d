// Whatever a module's bytes say, the synthesizer's output stays finite: units whose arithmetic
// would diverge for bytes above the parameters' range hold those parameters at the edge of
// their stable range, and a unit that runs away all the same is cleared and falls silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

using namespace test::param;  // patch parameter numbers by name
using test::global::kDelayMix;
using test::global::kHighCut;
using test::global::kLowCut;

constexpr uint32_t kRate = kOutputSampleRate;

// Three TriSaw oscillators at full level through filter 1, a loud envelope, the channel
// distortion in its state-variable low-pass mode: a patch that sounds through every filter
// family it names. Oscillator 1 plays noise when `noise` is set.
test::TestPatch loudPatch(bool noise = false) {
  test::TestPatch p;
  p.set(kPan, 64).set(kTranspose, 64).set(kFilterBalance, 64);
  p.set(kOsc1Wave, noise ? 4 : 1).set(kOsc1Semitones, 64).set(kOsc1FineTune, 64);
  p.set(kOsc1Timbre, 0).set(kOsc1Level, 127);
  p.set(kOsc2Wave, 1).set(kOsc2Semitones, 64).set(kOsc2FineTune, 64).set(kOsc2Level, 127);
  p.set(kOsc3Wave, 1).set(kOsc3Semitones, 76).set(kOsc3FineTune, 64).set(kOsc3Level, 127);
  p.set(kFilter1Mode, 1).set(kFilter1Cutoff, 80).set(kFilter1Resonance, 40);
  p.set(kEnv1Attack, 0).set(kEnv1Decay, 64).set(kEnv1Sustain, 127).set(kEnv1SustainSlope, 64);
  p.set(kEnv1Release, 40).set(kEnv1Depth, 127);
  p.set(kVoiceDistDrive, 32);
  p.set(kVolume, 100).set(kChorusMix, 64).set(kChorusFeedback, 64);
  p.set(kChannelDistMode, 5).set(kChannelDistDrive, 32).set(kChannelDistParamA, 90);
  p.set(kChannelDistParamB, 40);
  return p;
}

std::vector<uint8_t> quietGlobals() {
  std::vector<uint8_t> g(22, 0);
  g[kDelayMix] = 64;  // delay bypassed
  g[kHighCut] = 127;  // high cut open
  return g;
}

// Plays a chord on channel 0 for `heldSeconds`, releases it and renders `totalSeconds` in
// all, with fixed seeds; returns the interleaved output.
std::vector<float> play(const test::TestPatch& patch, const std::vector<uint8_t>& globals,
                        double heldSeconds = 1.0, double totalSeconds = 2.0) {
  const std::vector<uint8_t> bank = test::buildPatchBank({patch});
  auto synth = std::make_unique<Synth>();
  Synth::fixSeeds(*synth, 1);
  Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kRate);
  Synth::setGlobals(*synth, globals.data());
  const uint8_t on[] = {0xC0, 0, 0x90, 48, 127, 0x90, 60, 127, 0x90, 67, 127, 0xFD};
  Synth::processMessages(*synth, on, sizeof on);
  const auto held = static_cast<int32_t>(heldSeconds * kRate);
  const auto total = static_cast<int32_t>(totalSeconds * kRate);
  std::vector<float> out(2 * static_cast<size_t>(total));
  Synth::render(*synth, out.data(), held, nullptr, 0);
  const uint8_t off[] = {0x80, 48, 0, 0x80, 60, 0, 0x80, 67, 0, 0xFD};
  Synth::processMessages(*synth, off, sizeof off);
  Synth::render(*synth, out.data() + 2 * held, total - held, nullptr, 0);
  return out;
}

// The index of the first sample that is not finite, or −1.
long firstNonFinite(const std::vector<float>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    if (!std::isfinite(out[i])) return static_cast<long>(i);
  }
  return -1;
}

float peakOf(const std::vector<float>& out, size_t from = 0) {
  float peak = 0.0f;
  for (size_t i = from; i < out.size(); ++i) peak = std::fmax(peak, std::fabs(out[i]));
  return peak;
}

// Bytes above the nominal 0 … 127 that drove a unit into infinity and NaN. Where the unit now
// holds the parameter at a byte value, the render must be exactly that byte's render.
struct OutOfRangeCase {
  std::string name;
  bool global;         // a global parameter rather than a patch byte
  int number;          // parameter number; −1: every patch byte
  uint8_t value;       // the byte that diverged
  int heldAs;          // the byte it now renders as, or −1 when no single byte says it
  bool noise = false;  // oscillator 1 plays noise
};

TEST(FiniteOutput, OutOfRangeBytesGiveFiniteSoundHeldAtTheStableEdge) {
  const OutOfRangeCase cases[] = {
      {"pan", false, kPan, 255, 128},
      {"osc1Semitones on noise", false, kOsc1Semitones, 199, -1, true},
      {"osc1Timbre on noise", false, kOsc1Timbre, 255, 128, true},
      {"filter1Resonance", false, kFilter1Resonance, 255, 128},
      {"filter1Cutoff", false, kFilter1Cutoff, 255, -1},
      {"channelDistParamB", false, kChannelDistParamB, 255, 128},
      {"masterLowCut", true, kLowCut, 255, 180},
      {"masterHighCut", true, kHighCut, 255, 180},
      {"every patch byte", false, -1, 255, -1},
  };
  for (const OutOfRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto withByte = [&](uint8_t value) {
      test::TestPatch patch = loudPatch(c.noise);
      std::vector<uint8_t> globals = quietGlobals();
      if (c.global) {
        globals[c.number] = value;
      } else if (c.number >= 0) {
        patch.set(c.number, value);
      } else {
        patch.parameters.fill(value);
      }
      return play(patch, globals);
    };
    const std::vector<float> out = withByte(c.value);
    EXPECT_EQ(firstNonFinite(out), -1);
    if (c.heldAs >= 0) {
      EXPECT_TRUE(out == withByte(static_cast<uint8_t>(c.heldAs)))
          << "renders as byte " << c.heldAs;
    }
  }
}

// Patches entirely within 0 … 127 whose resonant state-variable filter drives the ladder into
// its runaway: the cubic clip turns round beyond ±√6 and grows without bound beyond ±√12. The
// runaway ladder is cleared and silenced, so the output stays finite and, once the notes have
// been released, dies away instead of staying NaN for the rest of the song.
TEST(FiniteOutput, ALadderDrivenIntoRunawayFallsSilentAndTheSongEnds) {
  test::TestPatch serial = loudPatch();
  serial.set(kFilter1Mode, 5).set(kFilter1Cutoff, 40).set(kFilter1Resonance, 127);   // peak
  serial.set(kFilter2Mode, 6).set(kFilter2Cutoff, 127).set(kFilter2Resonance, 127);  // ladder
  serial.set(kFilterRouting, 1).set(kChannelDistMode, 0);

  test::TestPatch distortion = loudPatch();
  distortion.set(kFilter1Mode, 1).set(kFilter1Cutoff, 90).set(kFilter1Resonance, 127);
  distortion.set(kFilterRouting, 0).set(kChannelDistMode, 0);
  distortion.set(kVoiceDistMode, 10).set(kVoiceDistParamA, 127).set(kVoiceDistParamB, 127);

  for (const auto& [name, patch] :
       {std::pair{"serial peak into ladder", serial}, std::pair{"ladder distortion", distortion}}) {
    SCOPED_TRACE(name);
    const std::vector<float> out = play(patch, quietGlobals(), 1.0, 4.0);
    EXPECT_EQ(firstNonFinite(out), -1);
    // Three seconds after the release (40: about 0.3 s) the output has gone quiet.
    EXPECT_LT(peakOf(out, 2 * 3 * kRate), 1e-3f);
  }
}

}  // namespace
}  // namespace qlt
