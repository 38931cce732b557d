#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "synth/constants.h"
#include "tools/commands.h"
#include "tools/module_file.h"

namespace qlt::tool {

namespace {

// "m:ss.mmm", or "h:mm:ss.mmm" for an hour or more.
std::string formatLength(int32_t ms) {
  const int32_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  char text[48];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", h, m, s, f);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d.%03d", m, s, f);
  }
  return text;
}

}  // namespace

int runInfo(const std::string& path, bool json) {
  const auto player = openModule(path);
  if (!player) return 1;
  const ModuleDescription& m = player->module;
  const int32_t speechSize = m.speechSize > 0 ? m.speechSize : 0;

  if (json) {
    nlohmann::ordered_json out;
    out["timeDivision"] = m.timeDivision;
    out["lastTick"] = m.lastTick;
    out["tempoEvents"] = m.tempo.count;
    out["lengthMs"] = lengthMs(*player);
    out["globalsSize"] = m.globalsSize;
    out["patchBankSize"] = m.patchBankSize;
    out["speechSize"] = speechSize;
    out["speechTexts"] = m.textCount;
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (const ChannelInfo& c : m.channels) {
      nlohmann::ordered_json controllers = nlohmann::ordered_json::array();
      for (int k = 0; k < 7; ++k) controllers.push_back(c.streams[kControllerStream1 + k].count);
      channels.push_back({{"notes", c.streams[kNoteStream].count},
                          {"programs", c.streams[kProgramStream].count},
                          {"pitchBends", c.streams[kPitchBendStream].count},
                          {"controllers", controllers}});
    }
    out["channels"] = channels;
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
  }

  std::printf("file           %s\n", path.c_str());
  std::printf("length         %s (%d ms)\n", formatLength(lengthMs(*player)).c_str(),
              lengthMs(*player));
  std::printf("time division  %d ticks per quarter note\n", m.timeDivision);
  std::printf("last tick      %d\n", m.lastTick);
  std::printf("tempo events   %d\n", m.tempo.count);
  std::printf("globals        %d bytes\n", m.globalsSize);
  std::printf("patch bank     %d bytes\n", m.patchBankSize);
  std::printf("speech         %d bytes, %d texts\n", speechSize, m.textCount);
  std::printf("\nchannel   notes programs  bends   c1   c2   c3   c4   c5   c6   c7\n");
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& c = m.channels[ch];
    std::printf("%7d %7d %8d %6d", ch + 1, c.streams[kNoteStream].count,
                c.streams[kProgramStream].count, c.streams[kPitchBendStream].count);
    for (int k = 0; k < 7; ++k) std::printf(" %4d", c.streams[kControllerStream1 + k].count);
    std::printf("\n");
  }
  return 0;
}

}  // namespace qlt::tool
