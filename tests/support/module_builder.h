// Builds module images from events stated as data: absolute ticks and plain values in, the
// file's column-wise, delta-coded layout out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/module_format.h"
#include "synth/constants.h"
#include "synth/parameter_layout.h"

namespace qlt::test {

struct ModuleBuilder {
  struct Event {
    int64_t tick;  // absolute; events of a stream are given in order
    uint8_t values[2];
  };
  struct TempoEvent {
    int64_t tick;
    int32_t tempo;  // microseconds per quarter note
    uint8_t signature[3];
  };

  int32_t timeDivision = 96;
  int32_t lastTick = 0;
  std::vector<TempoEvent> tempo;
  std::vector<Event> streams[kChannelCount][kStreamKinds];
  std::vector<uint8_t> globals = std::vector<uint8_t>(GlobalParams::kCount, 0);
  std::vector<uint8_t> patchBank;
  std::vector<std::string> texts;     // speech texts, written zero-terminated
  std::optional<int32_t> speechSize;  // overrides the speech block's size field
  std::optional<int32_t> textCount;   // overrides the stored text count

  ModuleBuilder& note(int channel, int64_t tick, uint8_t key, uint8_t velocity);
  ModuleBuilder& program(int channel, int64_t tick, uint8_t program);
  ModuleBuilder& controller(int channel, int number, int64_t tick, uint8_t value);
  ModuleBuilder& pitchBend(int channel, int64_t tick, uint8_t first, uint8_t second);
  ModuleBuilder& tempoAt(int64_t tick, int32_t microsecondsPerQuarter);

  std::vector<uint8_t> build() const;
};

// Appends a little-endian int32.
void putInt32(std::vector<uint8_t>& out, int32_t value);

// Writes, as `name` in the tests' temporary folder (a name starting with '/'), a module of
// `seconds` seconds with a step on channel 0 every quarter second (48 ticks at 96 ticks a
// quarter note and the default tempo), a note starting on every other step; its length is its
// last step's time, a quarter second short of `seconds`. Returns the file's path.
std::string writeQuarterStepModule(const std::string& name, int seconds);

}  // namespace qlt::test
