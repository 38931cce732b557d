// Reading a module's event streams, which are stored column-wise: a stream of n events is a
// run of planes, each n bytes long and holding one byte of every event. The first three planes
// hold each event's delta time in ticks since the previous event (low, middle and high byte);
// the value planes that follow hold each value as its difference, mod 256, from the previous
// event's value. The tempo track has, after its delta planes, the tempo of every event as a
// little-endian 32-bit integer (microseconds per quarter note), then its time signature bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/little_endian.h"

namespace qlt {

// Planes of delta time before a stream's value planes.
inline constexpr int kDeltaPlanes = 3;

// The delta time, in ticks (0 … 2^24 − 1), of the event whose plane-0 byte is at `event`, in a
// stream of `count` events.
inline uint32_t eventDelta(const uint8_t* event, size_t count) {
  return uint32_t{event[0]} | uint32_t{event[count]} << 8 | uint32_t{event[2 * count]} << 16;
}

// Value plane `plane`'s byte of the event whose plane-0 byte is at `event`: the difference, mod
// 256, between its value and the previous event's (0 before the first).
inline uint8_t valueDifference(const uint8_t* event, size_t count, int plane) {
  return event[static_cast<size_t>(kDeltaPlanes + plane) * count];
}

// The tempo, in microseconds per quarter note, of event `index` of a tempo track of `count`
// events that begins at `track`.
inline int32_t trackTempo(const uint8_t* track, size_t count, size_t index) {
  return readI32(track + kDeltaPlanes * count + 4 * index);
}

}  // namespace qlt
