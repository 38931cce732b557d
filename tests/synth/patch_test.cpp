// The modulation matrix: what each voice and channel refresh makes of a patch's bytes.
#include "synth/patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

using test::TestPatch;
namespace param = test::param;

constexpr auto kVelocity = static_cast<uint8_t>(ModSource::Velocity);
constexpr auto kController1 = static_cast<uint8_t>(ModSource::Controller1);
constexpr auto kNote = static_cast<uint8_t>(ModSource::Note);

struct Matrix : ::testing::Test {
  std::vector<uint8_t> bank;
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();

  void load(const std::vector<TestPatch>& patches) {
    bank = test::buildPatchBank(patches);
    Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  }
  void send(std::vector<uint8_t> bytes) {
    bytes.push_back(0xFD);
    Synth::processMessages(*synth, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Starts a note on channel 0 and runs one refresh of its voice with the note's inputs.
  float* noteVoice(uint8_t note, uint8_t velocity, int voice = 0) {
    send({0x90, note, velocity});
    refreshVoiceParameters(*synth, voice);
    return synth->voiceParameters[voice];
  }
};

TEST_F(Matrix, WithoutEntriesTheParametersAreTheBytes) {
  TestPatch patch;
  for (int n = 0; n < PatchLayout::kParameterCount; ++n)
    patch.set(n, static_cast<uint8_t>(n + 100));  // up to 187
  load({patch});
  const float* voice = noteVoice(60, 100);
  for (int n = 0; n < VoiceParams::kCount; ++n) EXPECT_EQ(voice[n], n + 100.0f) << n;
  refreshChannelParameters(*synth, 0);
  for (int j = 0; j < ChannelParams::kCount; ++j) {
    EXPECT_EQ(synth->channelParameters[0][j], j + 159.0f) << j;
  }
}

TEST_F(Matrix, EntriesAddScaledSourcesAndClampAtOnce) {
  struct Case {
    const char* what;
    uint8_t base;
    std::vector<std::array<uint8_t, 3>> entries;
    uint8_t velocity, note, controller1;
    float expected;  // oscillator 1's level
  };
  const Case cases[] = {
      {"velocity 100 × 63/64", 20, {{kVelocity, 127, param::kOsc1Level}}, 100, 60, 0, 118.4375f},
      {"held at 128", 64, {{kVelocity, 127, param::kOsc1Level}}, 127, 60, 0, 128.0f},
      {"held at 0", 64, {{kVelocity, 0, param::kOsc1Level}}, 127, 60, 0, 0.0f},
      {"amount 64 adds nothing", 20, {{kVelocity, 64, param::kOsc1Level}}, 127, 60, 0, 20.0f},
      {"+20 then −30 from 120",
       120,
       {{kController1, 84, param::kOsc1Level}, {kController1, 34, param::kOsc1Level}},
       1,
       60,
       64,
       98.0f},
      {"−30 then +20 from 120",
       120,
       {{kController1, 34, param::kOsc1Level}, {kController1, 84, param::kOsc1Level}},
       1,
       60,
       64,
       110.0f},
      {"note 48 adds nothing", 20, {{kNote, 127, param::kOsc1Level}}, 1, 48, 0, 20.0f},
      {"note 60 adds 24 × 63/64", 20, {{kNote, 127, param::kOsc1Level}}, 1, 60, 0, 43.625f},
      {"every source from 12 on is the note",
       20,
       {{200, 127, param::kOsc1Level}},
       1,
       60,
       0,
       43.625f},
      {"destinations from 59 on leave the voice alone",
       20,
       {{kVelocity, 127, param::kVolume}, {kVelocity, 127, param::kAuxAReturn}},
       100,
       60,
       0,
       20.0f},
      {"destinations from 88 on have no effect",
       20,
       {{kVelocity, 127, PatchLayout::kParameterCount}, {kVelocity, 127, 255}},
       100,
       60,
       0,
       20.0f},
      {"a byte above 128 reaches the unit unclamped",
       200,
       {{kVelocity, 127, param::kOsc2Wave}},
       100,
       60,
       0,
       200.0f},
      {"but is clamped once an entry touches it",
       200,
       {{kVelocity, 65, param::kOsc1Level}},
       64,
       60,
       0,
       128.0f},
  };
  for (const Case& c : cases) {
    TestPatch patch;
    patch.set(param::kOsc1Level, c.base);
    patch.modulation = c.entries;
    load({patch});
    send({0xB0, 0x01, c.controller1});
    // The refresh of note-on uses the voice's previous inputs; the next one the note's own.
    const float* params = noteVoice(c.note, c.velocity);
    EXPECT_EQ(params[param::kOsc1Level], c.expected) << c.what;
    // Nothing lands beyond the voice's own 59 values (the next voice's first ones).
    EXPECT_EQ(synth->voiceParameters[1][param::kPan], 0.0f) << c.what;
    EXPECT_EQ(synth->voiceParameters[1][param::kTranspose], 0.0f) << c.what;
  }
}

// Each source on a channel other than 0, with every controller at its own value and the
// voice's envelopes and LFOs at their own outputs; the amount 127 scales by 63/64.
TEST_F(Matrix, EverySourceReadsItsOwnInput) {
  const float outputs[4] = {3.0f, 5.0f, -7.0f, 11.0f};  // env1, env2, lfo1, lfo2
  for (uint8_t source = 0; source <= 13; ++source) {
    TestPatch patch;
    patch.set(param::kOsc1Level, 20)
        .set(param::kAuxAReturn, 20)
        .modulate(source, 127, param::kOsc1Level)
        .modulate(source, 127, param::kAuxAReturn);
    load({patch});
    send({0xB3, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 7, 17, 0x93, 62, 90});
    send({0xB0, 1, 100, 2, 100, 3, 100, 4, 100, 5, 100, 6, 100, 7, 100});  // channel 0: decoys
    SynthVoice& voice = synth->voices[0];
    voice.env1.output = outputs[0];
    voice.env2.output = outputs[1];
    voice.lfo1.output = outputs[2];
    voice.lfo2.output = outputs[3];
    const float expected = source == 0    ? 90.0f
                           : source <= 7  ? 10.0f + source
                           : source <= 11 ? outputs[source - 8]
                                          : 28.0f;  // note 62: (62 − 48) × 2
    refreshVoiceParameters(*synth, 0);
    EXPECT_EQ(synth->voiceParameters[0][param::kOsc1Level], 20.0f + expected * 63.0f / 64.0f)
        << int{source};
    refreshChannelParameters(*synth, 3);
    EXPECT_EQ(synth->channelParameters[3][ChannelParams::kAuxAReturn],
              20.0f + expected * 63.0f / 64.0f)
        << int{source};
  }
}

TEST_F(Matrix, NoteOnRefreshesWithTheVoicesPreviousInputs) {
  TestPatch patch;
  patch.set(param::kOsc1Level, 20).modulate(kVelocity, 127, param::kOsc1Level);
  patch.polyphony = 1;
  load({patch});
  send({0x90, 60, 100});
  // The voice had velocity 0 until now.
  EXPECT_EQ(synth->voiceParameters[0][param::kOsc1Level], 20.0f);
  send({0x90, 62, 64});  // the same voice again, with velocity 64
  EXPECT_EQ(synth->voiceParameters[0][param::kOsc1Level], 20.0f + 100.0f * 63.0f / 64.0f);
}

TEST_F(Matrix, TheChannelTakesItsInputsFromItsLastVoice) {
  TestPatch patch;
  patch.set(param::kVolume, 10)
      .modulate(kVelocity, 127, param::kVolume)
      .modulate(kVelocity, 127, param::kOsc1Level);
  TestPatch other;
  other.polyphony = 8;
  load({patch, other});
  refreshChannelParameters(*synth, 0);
  // Voice 0, never played: velocity 0.
  EXPECT_EQ(synth->channelParameters[0][ChannelParams::kVolume], 10.0f);
  send({0x90, 60, 64, 62, 32});  // voices 0 and 1; the last is voice 1
  refreshChannelParameters(*synth, 0);
  EXPECT_EQ(synth->channelParameters[0][ChannelParams::kVolume], 10.0f + 32.0f * 63.0f / 64.0f);
  // The voice goes on feeding the channel after another channel has taken it over.
  send({0xB0, 0x78, 0x00, 0xC1, 0x01, 0x91, 64, 96});  // channel 0 freed; channel 1 takes voice 0
  ASSERT_EQ(synth->voiceChannel[0], 1);
  send({0x91, 65, 96});  // and voice 1, with velocity 96
  refreshChannelParameters(*synth, 0);
  EXPECT_EQ(synth->channelParameters[0][ChannelParams::kVolume], 10.0f + 96.0f * 63.0f / 64.0f);
  // Channel parameters take no part in the voice refresh, and voice ones none in the channel's.
  refreshVoiceParameters(*synth, 1);
  EXPECT_EQ(synth->voiceParameters[1][param::kPan], 0.0f);
}

TEST_F(Matrix, TheRefreshesHandTheirValuesToTheUnits) {
  TestPatch patch;
  patch.set(param::kPan, 64)
      .set(param::kTranspose, 76)
      .set(param::kFilterRouting, 2)
      .set(param::kNoteReset, 2)
      .set(param::kFilterBalance, 96);  // pan, transpose, routing …
  patch.set(param::kVolume, 64)
      .set(param::kReverbSend, 128)
      .set(param::kEffectOrder, 0);                       // volume, reverb send, order
  patch.modulate(kController1, 77, param::kEffectOrder);  // effectOrder 0 + c1 × 13/64
  load({patch});
  noteVoice(60, 100);
  const SynthVoice& voice = synth->voices[0];
  EXPECT_EQ(voice.panLeft, 0.70710677f);
  EXPECT_EQ(voice.panRight, 0.70710677f);
  EXPECT_EQ(voice.transpose, 12.0f);
  EXPECT_EQ(voice.osc1.note, 72.0f);
  EXPECT_EQ(voice.routing, 2);
  EXPECT_EQ(voice.noteReset, 2);
  EXPECT_EQ(voice.filter1Gain, 0.5f);  // balance 96: filter 1 fades
  EXPECT_EQ(voice.filter2Gain, 1.0f);

  struct Order {
    uint8_t controller;
    int32_t effectOrder;
  };
  // 0.40625 rounds to 0, 0.609375 to 1, 1.015625 to 1.
  for (const Order& o : {Order{2, 0}, Order{3, 1}, Order{5, 1}}) {
    send({0xB0, 0x01, o.controller});
    refreshChannelParameters(*synth, 0);
    EXPECT_EQ(synth->channels[0].effectOrder, o.effectOrder) << int{o.controller};
  }
  const SynthChannel& channel = synth->channels[0];
  EXPECT_FLOAT_EQ(channel.volumeGain, 0.3f);
  EXPECT_FLOAT_EQ(channel.reverbSendGain, 0.6f * 0.3f);
}

TEST_F(Matrix, TheChannelsGainsComeFromTheirOwnBytes) {
  TestPatch patch;
  // volume 64, returns 32 and 16, sends 8 and 200 (unclamped), reverb 128, delay 4
  patch.set(param::kVolume, 64)
      .set(param::kAuxAReturn, 32)
      .set(param::kAuxBReturn, 16)
      .set(param::kAuxASend, 8)
      .set(param::kAuxBSend, 200)
      .set(param::kReverbSend, 128)
      .set(param::kDelaySend, 4);
  load({patch});
  refreshChannelParameters(*synth, 0);
  const SynthChannel& c = synth->channels[0];
  EXPECT_FLOAT_EQ(c.volumeGain, 64.0f / 128.0f * 0.6f);
  EXPECT_FLOAT_EQ(c.auxAReturnGain, 32.0f / 128.0f);
  EXPECT_FLOAT_EQ(c.auxBReturnGain, 16.0f / 128.0f);
  EXPECT_FLOAT_EQ(c.auxASendGain, 8.0f / 128.0f * 0.6f);
  EXPECT_FLOAT_EQ(c.auxBSendGain, 200.0f / 128.0f * 0.6f);
  EXPECT_FLOAT_EQ(c.reverbSendGain, 128.0f / 128.0f * 0.6f * 0.3f);
  EXPECT_FLOAT_EQ(c.delaySendGain, 4.0f / 128.0f * 0.6f * 0.3f);
}

TEST_F(Matrix, PanAndBalanceAtTheirEnds) {
  struct Case {
    uint8_t pan, balance;
    float left, right, gain1, gain2;
  };
  const Case cases[] = {{0, 64, 1.0f, 0.0f, 1.0f, 1.0f},
                        {128, 0, 0.0f, 1.0f, 1.0f, 0.0f},
                        {32, 128, 0.8660254f, 0.5f, 0.0f, 1.0f},
                        {64, 63, 0.70710677f, 0.70710677f, 1.0f, 0.984375f}};
  for (const Case& c : cases) {
    TestPatch patch;
    patch.set(param::kPan, c.pan).set(param::kFilterBalance, c.balance);
    load({patch});
    noteVoice(60, 100);
    const SynthVoice& voice = synth->voices[0];
    EXPECT_FLOAT_EQ(voice.panLeft, c.left) << int{c.pan};
    EXPECT_FLOAT_EQ(voice.panRight, c.right) << int{c.pan};
    EXPECT_EQ(voice.filter1Gain, c.gain1) << int{c.balance};
    EXPECT_EQ(voice.filter2Gain, c.gain2) << int{c.balance};
  }
}

// The engine never reads outside the bank: a program whose map entry or patch does not lie
// wholly inside it plays as the empty patch.
TEST_F(Matrix, ProgramsThatDoNotFitTheBankPlayTheEmptyPatch) {
  TestPatch patch;
  patch.set(param::kOsc1Level, 9)
      .modulate(kVelocity, 127, param::kOsc1Level)
      .modulate(kVelocity, 127, param::kVolume);
  const std::vector<uint8_t> whole = test::buildPatchBank({patch});

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t program;
    bool plays;
  };
  std::vector<uint8_t> pointsOutside = whole;
  pointsOutside[0] = 0xF0;  // offset 240 + a few bytes past the end
  std::vector<uint8_t> hugeOffset = whole;
  hugeOffset[3] = 0xFF;  // an offset near 2^32 must not wrap round
  const Case cases[] = {
      {"the whole bank", whole, 0, true},
      {"a program beyond the map", whole, 1, false},
      {"modulation entries cut off", std::vector<uint8_t>(whole.begin(), whole.end() - 1), 0,
       false},
      {"the patch header cut off",
       std::vector<uint8_t>(whole.begin(), whole.begin() + 4 + PatchLayout::kModulationCount), 0,
       false},
      {"an offset past the end", pointsOutside, 0, false},
      {"an offset near 2^32", hugeOffset, 0, false},
      {"a map entry cut off", std::vector<uint8_t>(whole.begin(), whole.begin() + 3), 0, false},
      {"no bank at all", {}, 0, false},
  };
  for (const Case& c : cases) {
    // An exact-size copy, so that the sanitizers see any read past its end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(c.bytes.size(), 1)]);
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    Synth::initialise(*synth, c.bytes.empty() ? nullptr : exact.get(),
                      static_cast<uint32_t>(c.bytes.size()), kOutputSampleRate);
    send({0xC0, c.program, 0x90, 60, 100});
    EXPECT_EQ(synth->voiceChannel[0], c.plays ? 0 : -1) << c.what;
    refreshChannelParameters(*synth, 0);
    if (!c.plays) {
      for (float p : synth->channelParameters[0]) EXPECT_EQ(p, 0.0f) << c.what;
    } else {
      refreshVoiceParameters(*synth, 0);
      EXPECT_EQ(synth->voiceParameters[0][param::kOsc1Level], 9.0f + 100.0f * 63.0f / 64.0f)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace qlt
