#include "player/event_stream.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qlt {
namespace {

// Three note events laid out by hand, plane after plane: deltas 1, 0x123456 and 0xFFFFFF
// ticks; keys 60, 64, 55 and velocities 100, 100, 0 stored as differences mod 256.
constexpr uint8_t kNotes[] = {
    0x01, 0x56, 0xFF,  // delta, low bytes
    0x00, 0x34, 0xFF,  // delta, middle bytes
    0x00, 0x12, 0xFF,  // delta, high bytes
    60,   4,    247,   // key differences: 60, 64 − 60, 55 − 64 + 256
    100,  0,    156,   // velocity differences: 100, 0, 0 − 100 + 256
};

TEST(EventStream, DeltasComeFromTheThreeDeltaPlanesLowByteFirst) {
  const uint32_t expected[] = {1, 0x123456, 0xFFFFFF};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(eventDelta(kNotes + i, 3), expected[i]) << i;
}

TEST(EventStream, ValuePlanesFollowTheDeltaPlanes) {
  const uint8_t keys[] = {60, 64, 55}, velocities[] = {100, 100, 0};
  uint8_t key = 0, velocity = 0;
  for (size_t i = 0; i < 3; ++i) {
    key = static_cast<uint8_t>(key + valueDifference(kNotes + i, 3, 0));
    velocity = static_cast<uint8_t>(velocity + valueDifference(kNotes + i, 3, 1));
    EXPECT_EQ(key, keys[i]) << i;
    EXPECT_EQ(velocity, velocities[i]) << i;
  }
}

TEST(EventStream, TempiAreLittleEndianIntegersAfterTheDeltaPlanes) {
  // Two tempo events: deltas 0 and 96, tempi 500000 (0x0007A120) and −2, signature bytes.
  const uint8_t track[] = {
      0,    96,                       // delta, low bytes
      0,    0,                        // delta, middle bytes
      0,    0,                        // delta, high bytes
      0x20, 0xA1, 0x07, 0x00,         // 500000
      0xFE, 0xFF, 0xFF, 0xFF,         // −2
      4,    3,    2,    3,    24, 12  // signature bytes, three planes
  };
  EXPECT_EQ(eventDelta(track + 1, 2), 96u);
  EXPECT_EQ(trackTempo(track, 2, 0), 500000);
  EXPECT_EQ(trackTempo(track, 2, 1), -2);
}

}  // namespace
}  // namespace qlt
