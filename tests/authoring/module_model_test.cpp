// The module model's encoder: what a module cannot hold is refused with its reason.
#include "authoring/module_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/module_encoder.h"

namespace qlt::authoring {
namespace {

TEST(ModuleModel, EncodeRefusesWhatAModuleCannotHold) {
  struct Case {
    const char* what;
    void (*change)(ModuleModel&);
    const char* error;
  };
  const Case cases[] = {
      {"a delta too long",
       [](ModuleModel& m) {
         m.channels[4].notes = {{0, {}}, {16777216, {}}};
       },
       "channel 4 notes: event 1 lies 16777216 ticks after the previous one"},
      {"events out of order",
       [](ModuleModel& m) {
         m.tempo = {{5}, {2}};
       },
       "tempo: event 1 at tick 2 comes before the previous one"},
      {"a program without a patch",
       [](ModuleModel& m) {
         m.bank = Bank{{Patch{}}, {0, 1}};
       },
       "program 1 plays patch 1, but the bank has 1 patches"},
      {"texts beyond the speech block's limit",
       [](ModuleModel& m) { m.texts = {std::string(8200, 'a')}; },
       "the speech texts take 8209 bytes (at most 8191)"},
      {"a patch no program plays",
       [](ModuleModel& m) {
         m.bank = Bank{{Patch{}, Patch{}}, {1}};
       },
       "no program plays patch 0"},
      {"a time division the player refuses", [](ModuleModel& m) { m.timeDivision = 0; },
       "the module would not open: "},
      {"a raw speech block shorter than its size",
       [](ModuleModel& m) {
         m.rawSpeech = RawSpeech{100, {}};
       },
       "the module would not open: speech block runs past the end of the file"},
  };
  for (const Case& c : cases) {
    ModuleModel m;
    c.change(m);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(encode(m, bytes, error)) << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << "\n  gave: " << error;
  }
}

}  // namespace
}  // namespace qlt::authoring
