/*
 * Builds one model that fills every part a module can hold, and encodes models for tests that
 * compare bytes; encoded reports an encoder refusal as a test failure.
 */
#include "tests/authoring/module_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "authoring/module_encoder.h"
#include "synth/constants.h"
#include "synth/parameter_layout.h"

namespace qlt::authoring {

ModuleModel richModel() {
  ModuleModel m;
  m.timeDivision = 480;
  m.lastTick = 20000;
  m.tempo = {{0, 500000, {4, 4, 24}}, {960, 400000, {3, 8, 12}}, {19000, 650000, {7, 8, 0}}};
  // Every third channel from 0 gets the same pattern, offset by its number.
  for (int ch = 0; ch < kChannelCount; ch += 3) {
    ChannelEvents& c = m.channels[ch];
    for (int i = 0; i < 20; ++i) {
      // Odd i give velocity 0, so presses and releases alternate, and i * 97 + ch keeps ticks
      // rising.
      c.notes.push_back(
          {i * 97 + ch,
           {static_cast<uint8_t>(30 + i + ch), static_cast<uint8_t>(i % 2 ? 0 : 100 + i)}});
    }
    c.programs = {{0, {static_cast<uint8_t>(ch % 3), 0}}, {500, {1, 0}}};
    // Two bends share tick 10.
    c.pitchBends = {{10, {0, 64}}, {10, {127, 127}}, {900, {3, 200}}};
    c.controllers[0] = {{0, {20, 0}}, {300, {255, 0}}};
    c.controllers[6] = {{0, {100, 0}}};
  }
  m.channels[kSpeechChannel].notes.push_back({16777215, {60, 80}});  // the longest delta
  // The cast wraps: i = 24 gives 264, stored as 8.
  for (size_t i = 0; i < m.globals.size(); ++i) m.globals[i] = static_cast<uint8_t>(11 * i);
  Patch a;
  for (int n = 0; n < PatchLayout::kParameterCount; ++n)
    a.parameters[n] = static_cast<uint8_t>(3 * n);
  a.polyphony = 6;
  a.modulation = {{0, 100, 7}, {12, 20, 59}, {200, 255, 250}};  // odd source and destination
  Patch b;
  b.polyphony = 0;
  // Programs 0 and 3 play patch b, programs 1 and 2 play patch a.
  m.bank = Bank{{a, b}, {1, 0, 0, 1}};
  m.texts = {"hel3lou wer2ld", std::string("caf\xE9 \x01!_"), "!", "a\\", "b,c:d \"e\""};
  return m;
}

std::vector<uint8_t> encoded(const ModuleModel& m) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(encode(m, bytes, error)) << error;
  return bytes;
}

}  // namespace qlt::authoring
