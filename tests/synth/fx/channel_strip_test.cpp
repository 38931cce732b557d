// The channel strip's returns, sends and volume, and how channels meet on the aux buses.
#include "synth/fx/channel_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

namespace param = test::param;

constexpr uint32_t kFrames = 4;

// One strip with its effects neutral (no compressor, bass boost, distortion or chorus) and
// its own buses.
struct StripRig {
  SynthRates rates = ratesFor(kOutputSampleRate);
  std::vector<float> rings = std::vector<float>(2 * 2048);
  SynthChannel channel{};
  float params[ChannelParams::kCount] = {};
  std::vector<float> buffer = std::vector<float>(2 * kFrames);
  std::vector<float> mainMix = std::vector<float>(2 * kFrames);
  std::vector<float> auxA = std::vector<float>(2 * kFrames), auxB = std::vector<float>(2 * kFrames);
  std::vector<float> reverb = std::vector<float>(kFrames), delay = std::vector<float>(kFrames);
  std::vector<float> scratch = std::vector<float>(2 * kFrames);

  StripRig() {
    attach(channel.chorus, rings.data(), rings.data() + 2048, 2047);
    init(channel);
    params[ChannelParams::kChorus + ModulatedDelayParams::kMix] = 64;       // chorus mix: no effect
    params[ChannelParams::kChorus + ModulatedDelayParams::kFeedback] = 64;  // no feedback
  }
  // Renders one block whose first frame is (left, right) and the rest silence.
  void run(float left, float right) {
    set(channel, params, rates);
    buffer.assign(2 * kFrames, 0.0f);
    buffer[0] = left;
    buffer[1] = right;
    render(channel, buffer.data(),
           ChannelBuses{mainMix.data(), auxA.data(), auxB.data(), reverb.data(), delay.data()},
           kFrames, scratch.data(), rates);
  }
};

TEST(ChannelStrip, SendsTheSumOfBothSidesToReverbAndDelay) {
  StripRig rig;
  rig.run(0.0f, 0.0f);
  rig.channel.reverbSendGain = 0.5f;
  rig.channel.delaySendGain = 0.25f;
  rig.channel.volumeGain = 0.6f;
  rig.buffer = {0.2f, 0.4f, 0, 0, 0, 0, 0, 0};
  render(rig.channel, rig.buffer.data(),
         ChannelBuses{rig.mainMix.data(), rig.auxA.data(), rig.auxB.data(), rig.reverb.data(),
                      rig.delay.data()},
         kFrames, rig.scratch.data(), rig.rates);
  // The first frame passes the DC filters unchanged: (0.2 + 0.4) × 0.5, not their mean.
  EXPECT_FLOAT_EQ(rig.reverb[0], 0.3f);
  EXPECT_FLOAT_EQ(rig.delay[0], 0.15f);
  EXPECT_FLOAT_EQ(rig.mainMix[0], 0.2f * 0.6f);
  EXPECT_FLOAT_EQ(rig.mainMix[1], 0.4f * 0.6f);
}

TEST(ChannelStrip, AtVolumeZeroOnlyTheAuxSendsGoOn) {
  StripRig rig;
  rig.params[ChannelParams::kVolume] = 0;        // volume
  rig.params[ChannelParams::kAuxASend] = 64;     // aux A send
  rig.params[ChannelParams::kAuxBSend] = 128;    // aux B send
  rig.params[ChannelParams::kReverbSend] = 128;  // reverb send
  rig.params[ChannelParams::kDelaySend] = 128;   // delay send
  rig.run(0.5f, -0.25f);
  EXPECT_EQ(rig.reverb[0], 0.0f);
  EXPECT_EQ(rig.delay[0], 0.0f);
  EXPECT_EQ(rig.mainMix[0], 0.0f);
  EXPECT_FLOAT_EQ(rig.auxA[0], 0.5f * 0.5f * 0.6f);
  EXPECT_FLOAT_EQ(rig.auxA[1], -0.25f * 0.5f * 0.6f);
  EXPECT_FLOAT_EQ(rig.auxB[0], 0.5f * 0.6f);
  EXPECT_FLOAT_EQ(rig.auxB[1], -0.25f * 0.6f);
}

TEST(ChannelStrip, ReturnsAddTheAuxBusesSideBySideFirst) {
  StripRig rig;
  rig.params[ChannelParams::kVolume] = 128;      // volume 0.6
  rig.params[ChannelParams::kAuxAReturn] = 128;  // aux A return, full
  rig.params[ChannelParams::kAuxBReturn] = 32;   // aux B return, a quarter
  rig.auxA = {0.5f, -0.5f, 0, 0, 0, 0, 0, 0};
  rig.auxB = {0.25f, 1.0f, 0, 0, 0, 0, 0, 0};
  rig.run(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(rig.buffer[0], 0.5f + 0.25f * 0.25f);
  EXPECT_FLOAT_EQ(rig.buffer[1], -0.5f + 1.0f * 0.25f);
  EXPECT_FLOAT_EQ(rig.mainMix[0], (0.5f + 0.0625f) * 0.6f);
}

// Channel `ch` plays a loud sine and sends it all to aux bus A; channel 5 plays a silent voice
// and takes aux bus A back in.
struct AuxRouting : ::testing::Test {
  std::vector<uint8_t> bank;
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();

  void SetUp() override {
    test::TestPatch sender;
    sender.set(param::kPan, 64)
        .set(param::kTranspose, 64)
        .set(param::kOsc1Wave, 3)
        .set(param::kOsc1Semitones, 64)
        .set(param::kOsc1FineTune, 64)
        .set(param::kOsc1Level, 127);
    sender.set(param::kEnv1Sustain, 128)
        .set(param::kEnv1SustainSlope, 64)
        .set(param::kEnv1Release, 40)
        .set(param::kEnv1Depth, 128);  // loud while held
    sender.set(param::kVolume, 128)
        .set(param::kAuxASend, 128)
        .set(param::kChorusMix, 64)
        .set(param::kChorusFeedback, 64);  // volume, aux A send, no chorus
    test::TestPatch receiver;
    receiver.set(param::kPan, 64)
        .set(param::kTranspose, 64)
        .set(param::kEnv1Sustain, 128)
        .set(param::kEnv1SustainSlope, 64)
        .set(param::kEnv1Release, 40)
        .set(param::kEnv1Depth, 128);
    receiver.set(param::kVolume, 128)
        .set(param::kAuxAReturn, 128)
        .set(param::kChorusMix, 64)
        .set(param::kChorusFeedback, 64);  // takes aux A back in
    bank = test::buildPatchBank({sender, receiver});
    Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  }
  void send(std::vector<uint8_t> bytes) {
    bytes.push_back(0xFD);
    Synth::processMessages(*synth, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  float receiverLevel() {
    std::vector<float> out(2 * 512);
    Synth::render(*synth, out.data(), 512, nullptr, 0);
    float left = 0.0f, right = 0.0f;
    Synth::channelLevels(*synth, 5, left, right);
    return left;
  }
};

TEST_F(AuxRouting, AChannelHearsOnlyTheChannelsBelowIt) {
  send({0xC5, 0x01, 0x95, 60, 100});  // the receiver on channel 5
  send({0x97, 69, 127});              // a sender on channel 7: too late in the block
  EXPECT_LT(receiverLevel(), 1e-4f);
  send({0x93, 69, 127});  // a sender on channel 3: heard
  EXPECT_GT(receiverLevel(), 0.1f);
}

TEST_F(AuxRouting, AChannelsMeterDropsToZeroWithItsLastVoice) {
  send({0x93, 69, 127});
  float left = 0.0f, right = 0.0f;
  receiverLevel();
  Synth::channelLevels(*synth, 3, left, right);
  ASSERT_GT(left, 0.1f);
  send({0xB3, 0x78, 0x00});  // all sound off: the voice is freed at once
  receiverLevel();
  Synth::channelLevels(*synth, 3, left, right);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(right, 0.0f);
}

// A block that reaches the strip not finite, or leaves its effects so, clears every state of
// the strip, stays silent and sends nothing; the strip then sounds as a new one would.
TEST(ChannelStrip, ABlockThatIsNotFiniteIsSilencedAndSendsNothing) {
  for (const float bad : {std::nanf(""), INFINITY}) {
    StripRig rig;
    rig.params[ChannelParams::kVolume] = 128;     // volume
    rig.params[ChannelParams::kReverbSend] = 64;  // reverb send
    rig.params[ChannelParams::kAuxASend] = 64;    // aux A send
    // Bass boost: a recursion that would keep the value.
    rig.params[ChannelParams::kBassBoost] = 64;
    rig.run(0.5f, 0.25f);
    rig.mainMix.assign(2 * kFrames, 0.0f);
    rig.reverb.assign(kFrames, 0.0f);
    rig.auxA.assign(2 * kFrames, 0.0f);
    rig.run(bad, 0.25f);
    for (float s : rig.buffer) EXPECT_EQ(s, 0.0f);
    for (float s : rig.mainMix) EXPECT_EQ(s, 0.0f);
    for (float s : rig.reverb) EXPECT_EQ(s, 0.0f);
    for (float s : rig.auxA) EXPECT_EQ(s, 0.0f);

    StripRig fresh;
    std::copy(std::begin(rig.params), std::end(rig.params), std::begin(fresh.params));
    rig.run(0.5f, 0.25f);
    fresh.run(0.5f, 0.25f);
    EXPECT_EQ(rig.buffer, fresh.buffer);
  }
}

}  // namespace
}  // namespace qlt
