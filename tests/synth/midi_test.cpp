// Message handling and voice allocation: message streams in, the voices' states out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tests/support/patch_bank_builder.h"

namespace qlt {
namespace {

using test::TestPatch;

// Program 0: polyphony 8; program 1: polyphony 1; program 2: polyphony 2; program 3:
// polyphony 0; program 4: polyphony 64.
std::vector<uint8_t> allocationBank() {
  std::vector<TestPatch> patches(5);
  patches[1].polyphony = 1;
  patches[2].polyphony = 2;
  patches[3].polyphony = 0;
  patches[4].polyphony = 64;
  return test::buildPatchBank(patches);
}

struct MidiHandling : ::testing::Test {
  std::vector<uint8_t> bank = allocationBank();
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();
  void SetUp() override {
    Synth::initialise(*synth, bank.data(), static_cast<uint32_t>(bank.size()), kOutputSampleRate);
  }

  // Passes the bytes, with the terminator, in a buffer of exactly their size.
  void send(std::vector<uint8_t> bytes) {
    bytes.push_back(0xFD);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    Synth::processMessages(*synth, exact.get(), static_cast<uint32_t>(bytes.size()));
  }

  // Every allocated voice as "voice:channel:note:held|released", in voice order.
  std::string voices() const {
    std::string out;
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth->voiceChannel[v] < 0) continue;
      if (!out.empty()) out += ' ';
      out += std::to_string(v) + ':' + std::to_string(synth->voiceChannel[v]) + ':' +
             std::to_string(synth->voices[v].note) + ':' +
             (synth->voices[v].gate ? "held" : "released");
    }
    return out;
  }
};

// A table of message streams and the voices each leaves; its length is the table's.
TEST_F(MidiHandling, StreamsLeaveTheirVoices) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* voices;
  };
  const Case cases[] = {
      {"running status", {0x90, 0x3C, 0x64, 0x40, 0x64}, "0:0:60:held 1:0:64:held"},
      {"velocity 0 is a note off", {0x90, 0x3C, 0x64, 0x90, 0x3C, 0x00}, "0:0:60:released"},
      {"note off", {0x91, 0x3C, 0x64, 0x81, 0x3C, 0x40}, "0:1:60:released"},
      {"a note off for another note", {0x90, 0x3C, 0x64, 0x80, 0x3D, 0x40}, "0:0:60:held"},
      {"one note off releases the lower of two voices",
       {0x90, 0x3C, 0x64, 0x3C, 0x50, 0x80, 0x3C, 0x40},
       "0:0:60:released 1:0:60:held"},
      {"polyphony 1 takes over the channel's voice",
       {0xC2, 0x01, 0x92, 0x3C, 0x64, 0x3E, 0x64},
       "0:2:62:held"},
      {"at the limit the channel's released voice goes first, though it is younger",
       {0xC0, 0x02, 0x90, 0x3C, 0x64, 0x3E, 0x64, 0x80, 0x3E, 0x00, 0x90, 0x40, 0x64},
       "0:0:60:held 1:0:64:held"},
      {"at the limit without a released voice the oldest held one goes",
       {0xC0, 0x02, 0x90, 0x3C, 0x64, 0x3E, 0x64, 0x40, 0x64},
       "0:0:64:held 1:0:62:held"},
      {"polyphony 0 takes no voice", {0xC0, 0x03, 0x90, 0x3C, 0x64}, ""},
      {"a program outside the bank plays the empty patch", {0xC0, 0x05, 0x90, 0x3C, 0x64}, ""},
      {"program change to the same program keeps the voices",
       {0x90, 0x3C, 0x64, 0xC0, 0x00},
       "0:0:60:held"},
      {"program change to a new program frees the channel's voices",
       {0x90, 0x3C, 0x64, 0x91, 0x3C, 0x64, 0xC0, 0x04},
       "1:1:60:held"},
      {"controller 120 frees the channel's voices at once",
       {0x90, 0x3C, 0x64, 0x91, 0x3E, 0x64, 0xB0, 0x78, 0x00},
       "1:1:62:held"},
      {"controller 123 lets them ring out",
       {0x90, 0x3C, 0x64, 0x3E, 0x64, 0x91, 0x3E, 0x64, 0xB0, 0x7B, 0x00},
       "0:0:60:released 1:0:62:released 2:1:62:held"},
      {"controllers 121 and 122 do nothing",
       {0x90, 0x3C, 0x64, 0xB0, 0x79, 0x00, 0x7A, 0x00},
       "0:0:60:held"},
      {"pitch bend and pressure consume their data bytes",
       {0xE0, 0x3C, 0x64, 0x3E, 0x64, 0xD0, 0x3C, 0x3E, 0xA0, 0x3C, 0x64, 0x90, 0x40, 0x64},
       "0:0:64:held"},
      {"… even status bytes in their data positions",
       {0xE0, 0x3C, 0x90, 0xA0, 0x3C, 0x90, 0xD0, 0x3C, 0x90, 0x40, 0x64},
       "0:0:64:held"},
      {"at the limit the oldest voice goes, not the lowest",
       {0xC0, 0x02, 0x90, 60, 100, 62, 100, 64, 100, 65, 100},
       "0:0:64:held 1:0:65:held"},
      {"at the limit the oldest released voice goes, not the lowest",
       {0xC0, 0x02, 0x90, 60, 100, 62, 100, 64, 100, 0x80, 64, 0, 62, 0, 0x90, 67, 100},
       "0:0:64:released 1:0:67:held"},
      {"channel 16 starts the speech even where no voice plays",
       {0xCF, 0x03, 0x9F, 0x3C, 0x64},
       ""},
      {"a stream starting with a data byte changes nothing", {0x3C, 0x64, 0x90, 0x3E, 0x64}, ""},
      {"a status byte in a data position is data", {0x90, 0x3C, 0x90}, "0:0:60:held"},
      {"a system reset frees everything", {0x90, 0x3C, 0x64, 0xFF}, ""},
      {"and forgets the running status", {0x90, 0x3C, 0x64, 0xFF, 0x3E, 0x64}, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    synth->speech.waitNoteOn = true;
    send(c.bytes);
    EXPECT_EQ(voices(), c.voices) << c.what;
  }
  // The last case but one: reset to the starting state; channel 16's case before it.
  SetUp();
  send({0xB0, 0x07, 0x10, 0xC0, 0x02, 0xFF});
  EXPECT_EQ(synth->channelState[0][7], 127);
  EXPECT_EQ(synth->channelState[0][ChannelState::kProgram], 0);
  synth->speech.waitNoteOn = true;
  send({0xCF, 0x03, 0x9F, 0x3C, 0x64});
  EXPECT_FALSE(synth->speech.waitNoteOn);
  // All sound off resets the voices it frees; all notes off only releases them.
  SetUp();
  send({0x90, 0x3C, 0x64, 0x91, 0x3C, 0x64, 0xB0, 0x78, 0x00, 0xB1, 0x7B, 0x00});
  EXPECT_EQ(synth->voices[0].env1.stage, EnvelopeStage::Off);
  EXPECT_EQ(synth->voices[1].env1.stage, EnvelopeStage::Attack);
  EXPECT_EQ(synth->voices[1].gate, 0);
  // The last but one case: velocity 144 taken from the status byte in the data position.
  SetUp();
  send({0x90, 0x3C, 0x90});
  EXPECT_EQ(synth->voices[0].velocity, 144.0f);
}

TEST_F(MidiHandling, WithEveryVoiceBusyTheOldestIsTaken) {
  // 64 notes on channel 1 (polyphony 64) take every voice, stamps 0 … 63.
  std::vector<uint8_t> all = {0xC1, 0x04, 0x91};
  for (int i = 0; i < 64; ++i) all.insert(all.end(), {static_cast<uint8_t>(i), 0x64});
  send(all);
  ASSERT_EQ(synth->allocationCounter, 64u);

  // Held everywhere: a note on channel 0 takes the oldest voice of all, voice 0.
  send({0x90, 0x70, 0x64});
  EXPECT_EQ(synth->voiceChannel[0], 0);
  EXPECT_EQ(synth->voices[0].note, 0x70);
  EXPECT_EQ(synth->voiceStamp[0], 64u);
  EXPECT_EQ(synth->lastVoice[0], 0u);

  // With released voices about, the released one allocated longest ago goes first, whichever
  // channel holds it and whenever it was released: voices 5, 9 and 30 in that order.
  send({0x81, 9, 0x40, 30, 0x40, 5, 0x40});
  send({0x92, 0x71, 0x64});
  EXPECT_EQ(synth->voiceChannel[5], 2);
  send({0x92, 0x72, 0x64});
  EXPECT_EQ(synth->voiceChannel[9], 2);
  send({0x92, 0x73, 0x64});
  EXPECT_EQ(synth->voiceChannel[30], 2);
  // No voice released any more: the oldest of all, now voice 1 (stamp 1).
  send({0x92, 0x74, 0x64});
  EXPECT_EQ(synth->voiceChannel[1], 2);
  // Voice 0 (stamp 64) released after voice 12 (stamp 12): voice 12 still goes first.
  send({0x80, 0x70, 0x00, 0x81, 12, 0x00, 0x92, 0x75, 0x64});
  EXPECT_EQ(synth->voiceChannel[12], 2);
  EXPECT_EQ(synth->voiceChannel[0], 0);
  uint32_t counts[kChannelCount + 1];
  Synth::voiceCounts(*synth, counts);
  EXPECT_EQ(counts[kChannelCount], 64u);
}

TEST_F(MidiHandling, ControllersAreKeptPerChannelAndProgramChangesClearTheFirstSix) {
  send({0xB3, 0x01, 0x11, 0x06, 0x16, 0x07, 0x17, 0x08, 0x18, 0x00, 0x19});
  EXPECT_EQ(synth->channelState[3][1], 0x11);
  EXPECT_EQ(synth->channelState[3][6], 0x16);
  EXPECT_EQ(synth->channelState[3][7], 0x17);
  EXPECT_EQ(synth->channelState[2][7], 127);  // the start value, other channels untouched
  send({0xC3, 0x00});  // the same program: controllers 1 … 6 still start again from 0
  EXPECT_EQ(synth->channelState[3][1], 0);
  EXPECT_EQ(synth->channelState[3][6], 0);
  EXPECT_EQ(synth->channelState[3][7], 0x17);
  send({0xB3, 0x02, 0x22, 0xC3, 0x84});  // program numbers are masked to 7 bits
  EXPECT_EQ(synth->channelState[3][ChannelState::kProgram], 4);
  EXPECT_EQ(synth->channelState[3][2], 0);
  EXPECT_EQ(synth->channelState[3][7], 0x17);
}

TEST_F(MidiHandling, ChannelSixteenAlsoSteersTheSpeech) {
  const uint8_t text5[] = "hello";
  const uint8_t* texts[64] = {};
  texts[5] = text5;
  Synth::setSpeechTexts(*synth, texts);
  SpeechSynth& speech = synth->speech;

  speech.waitNoteOn = true;
  send({0x90, 0x3C, 0x64});  // another channel
  EXPECT_TRUE(speech.waitNoteOn);
  send({0x9F, 0x3C, 0x64});
  EXPECT_FALSE(speech.waitNoteOn);
  EXPECT_EQ(voices(), "0:0:60:held 1:15:60:held");

  for (const std::vector<uint8_t>& release : {std::vector<uint8_t>{0x8F, 0x3C, 0x00},
                                              {0x9F, 0x3C, 0x00},
                                              {0xBF, 0x7B, 0x00},
                                              {0xBF, 0x7F, 0x00}}) {
    speech.waitNoteOff = true;
    send(release);
    EXPECT_FALSE(speech.waitNoteOff) << int{release[0]} << " " << int{release[1]};
  }

  send({0xBF, 0x04, 70, 0x05, 64});
  EXPECT_EQ(speech.speed, 7u);
  EXPECT_EQ(speech.formantScale, 1.0f);
  EXPECT_EQ(synth->channelState[kSpeechChannel][4], 70);
  send({0xBF, 0x04, 5});
  EXPECT_EQ(speech.textStart, text5);
  send({0xBF, 0x05, 0});
  EXPECT_FLOAT_EQ(speech.formantScale, 0.70710677f);
  // Channel 15's controllers do not reach it.
  send({0xBE, 0x05, 127});
  EXPECT_FLOAT_EQ(speech.formantScale, 0.70710677f);
}

}  // namespace
}  // namespace qlt
