#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"

namespace qlt {
namespace {

struct MessageParsing : ::testing::Test {
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();
  void SetUp() override { Synth::initialise(*synth, nullptr, 0, kOutputSampleRate); }

  // Passes the bytes in a buffer of exactly their size, so that the sanitizers catch any read
  // past the block.
  void send(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    Synth::processMessages(*synth, exact.get(), static_cast<uint32_t>(bytes.size()));
  }
};

TEST_F(MessageParsing, RunningStatusCarriesOverBetweenCalls) {
  send({0x91, 0x3C, 0x64, 0x40, 0x64, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0x91u);
  send({0x3E, 0x64, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0x91u);
  send({0xB2, 0x07, 0x10, 0xC3, 0x01, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0xC3u);
}

TEST_F(MessageParsing, DataWithoutAnyStatusEndsTheBlock) {
  send({0x3C, 0x64, 0xC0, 0x01, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0u);
}

TEST_F(MessageParsing, SystemResetReinitialisesTheInstance) {
  const uint8_t bank[8] = {};
  Synth::initialise(*synth, bank, sizeof bank, kOutputSampleRate);
  synth->meterMode = MeterMode::MeanSquare;
  synth->voiceChannel[9] = 4;
  send({0x90, 0x3C, 0x64, 0xFF, 0x3C, 0x64, 0xB0, 0x01, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0u);  // the data after the reset ended the block
  EXPECT_EQ(synth->meterMode, MeterMode::Peak);
  EXPECT_EQ(synth->voiceChannel[9], -1);
  EXPECT_EQ(synth->patchBank, bank);
  EXPECT_EQ(synth->patchBankSize, sizeof bank);
}

TEST_F(MessageParsing, DataAfterOtherSystemMessagesIsSkipped) {
  send({0xF8, 0x01, 0x02, 0x03, 0xB5, 0x07, 0x64, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0xB5u);
  send({0xF0, 0x7E, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0xF0u);
}

TEST_F(MessageParsing, EachKindTakesItsNumberOfDataBytes) {
  // A status byte in a data position is data: after status S with its data bytes d, the
  // 0xC5 that follows is taken as data when S takes that many bytes, as a status otherwise.
  struct Case {
    uint8_t status;
    int dataBytes;
  };
  const Case cases[] = {{0x80, 2}, {0x91, 2}, {0xA2, 2}, {0xB3, 2},
                        {0xC4, 1}, {0xD5, 1}, {0xE6, 2}};
  for (const Case c : cases) {
    // With one data byte fewer than the message takes, 0xC5 is the last data byte.
    std::vector<uint8_t> block = {c.status};
    for (int i = 1; i < c.dataBytes; ++i) block.push_back(0x10);
    block.push_back(0xC5);
    block.push_back(0xFD);
    SetUp();
    send(block);
    EXPECT_EQ(synth->runningStatus, c.status) << std::hex << int{c.status};
    // With all its data bytes, 0xC5 starts the next message.
    block.insert(block.end() - 2, 0x10);
    SetUp();
    send(block);
    EXPECT_EQ(synth->runningStatus, 0xC5u) << std::hex << int{c.status};
  }
}

TEST_F(MessageParsing, StatusBytesInDataPositionsAreData) {
  // 0x90 becomes the velocity; the FD then closes the block.
  send({0x90, 0x3C, 0x90, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0x90u);
  send({0xB0, 0x07, 0xC1, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0xB0u);
  // A decoded 0xFD in a data position is data too; the block ends at the next one.
  send({0xB1, 0xFD, 0xFD, 0xC2, 0x05, 0xFD});
  EXPECT_EQ(synth->runningStatus, 0xC2u);
}

TEST_F(MessageParsing, ABlockCutShortIsNotReadPastItsEnd) {
  for (const auto& bytes : std::vector<std::vector<uint8_t>>{
           {0x90}, {0x90, 0x3C}, {0x90, 0x3C, 0xFD}, {0xC0}, {0xF8, 0x01}, {}}) {
    send(bytes);
  }
  EXPECT_EQ(synth->runningStatus, 0xF8u);
}

}  // namespace
}  // namespace qlt
