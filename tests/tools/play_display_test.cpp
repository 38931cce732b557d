// The terminal display of `qlt play`, rendered at several widths from a fixed state.
#include "tools/play_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qlt::tool {
namespace {

// At 86 characters, with the "> 2/3 " prefix, it fits in 200 columns but not in 80 or fewer, so
// those widths must shorten it.
const std::string kLongName =
    "a-very-long-module-name-that-goes-on-and-on-well-past-any-terminal-width-final-mix.qlt";

// Song 2 of 3, 12 s into 3:04, looping, at 80 % volume, the left side peaking at −6 dB.
PlayView sampleView() {
  PlayView view;
  view.name = kLongName;
  view.song = 2;
  view.songs = 3;
  view.looping = true;
  view.positionMs = 12000;
  view.lengthMs = 184000;
  view.volumePercent = 80;
  view.masterDb[0] = -6.0f;
  view.masterDb[1] = -24.0f;
  // Every channel starts silent so that only channels 1 and 6 (indices 0 and 5) show a level.
  for (int c = 0; c < kChannelCount; ++c) view.channelDb[c] = kSilenceDb;
  view.channelDb[0] = 0.0f;
  view.channelDb[5] = -24.0f;
  return view;
}

bool has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// rfind from position 0 is a prefix test; the pointer points into lines and is null when no line
// starts so.
const std::string* lineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) return &line;
  }
  return nullptr;
}

// The bar that follows `label` ("L [") up to its "]".
std::string barAfter(const std::string& line, const std::string& label) {
  const size_t open = line.find(label);
  if (open == std::string::npos) return {};
  const size_t from = open + label.size();
  // With no "]" after the label, find gives npos and substr takes the rest of the line.
  return line.substr(from, line.find(']', from) - from);
}

TEST(PlayDisplay, FitsEveryWidthAndKeepsThePartsItHasRoomFor) {
  const std::string allKeys = "space pause  <- -> seek  +/- volume  n/p song  q quit";
  struct Case {
    int columns;
    bool fullName, place, progress, volume, loop, readings, channels;
    std::string keys;
  };
  // Each row says which parts survive at that width: the full name, "2/3", the progress bar,
  // volume, the loop flag, dB readings and the channel row, plus the key help kept on the last
  // line.
  const Case cases[] = {
      {200, true, true, true, true, true, true, true, allKeys},
      {80, false, true, true, true, true, true, true, allKeys},
      {40, false, true, true, true, true, true, true, "space pause  +/- volume  q quit"},
      {30, false, true, false, true, true, false, true, "space pause  q quit"},
      {20, false, true, false, true, false, false, false, "space pause  q quit"},
      {12, false, false, false, false, false, false, false, "q quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("columns " + std::to_string(c.columns));
    const std::vector<std::string> lines = playDisplay(sampleView(), c.columns);
    for (const std::string& line : lines) {
      EXPECT_LE(static_cast<int>(line.size()), c.columns) << line;
    }
    EXPECT_EQ(lines.front().rfind(c.place ? "> 2/3 " : "> ", 0), 0u) << lines.front();
    EXPECT_EQ(has(lines, "2/3"), c.place);
    EXPECT_EQ(has(lines, kLongName), c.fullName);
    // "0:12 / 3:04" is 11 characters, so it stays at 12 columns even after its bar is dropped.
    EXPECT_EQ(has(lines, "0:12 / 3:04"), c.columns >= 11);
    EXPECT_EQ(has(lines, "0:12 / 3:04 ["), c.progress);
    EXPECT_EQ(has(lines, "vol 80%"), c.volume);
    EXPECT_EQ(has(lines, " loop"), c.loop);
    // " -6.0" is the left master reading; at 30 columns and below the readings go.
    EXPECT_EQ(has(lines, " -6.0"), c.readings);
    EXPECT_EQ(lineStarting(lines, "ch ") != nullptr, c.channels);
    EXPECT_EQ(lines.back(), c.keys);
  }
}

TEST(PlayDisplay, ShortensALongNameInItsMiddle) {
  for (const int columns : {40, 80}) {
    const std::string title = playDisplay(sampleView(), columns).front();
    ASSERT_EQ(static_cast<int>(title.size()), columns) << title;
    const std::string name = title.substr(std::string("> 2/3 ").size());
    const size_t dots = name.find("...");
    ASSERT_NE(dots, std::string::npos) << name;
    EXPECT_EQ(kLongName.rfind(name.substr(0, dots), 0), 0u) << name;
    const std::string end = name.substr(dots + 3);
    EXPECT_EQ(kLongName.substr(kLongName.size() - end.size()), end) << name;
    // Keeps the head at most one character longer than the tail: at 80 columns the name gets 74,
    // less 3 for the dots, and 71 shared as 36 and 35 passes.
    EXPECT_GE(end.size() + 1, dots) << "the start and the end get about equal shares";
  }
}

TEST(PlayDisplay, NameWithControlCharactersOrUtf8StaysOneSafeLine) {
  PlayView view = sampleView();
  view.name = "evil\033[2Jname\r\n.qlt";
  const std::string title = playDisplay(view, 80).front();
  // The escape, carriage return and newline bytes each become '?', while printable bytes such as
  // "[2J" stay.
  EXPECT_EQ(title, "> 2/3 evil?[2Jname??.qlt");

  // Cut within "é" (two bytes): the cut goes before it, not through it.
  view.name = std::string(40, 'e') + "\xC3\xA9" + std::string(40, 'x');
  // Across widths 20 to 30 the shortened name is cut at different points; wherever "é" appears it
  // must be whole.
  for (int columns = 20; columns <= 30; ++columns) {
    for (const std::string& line : playDisplay(view, columns)) {
      const size_t at = line.find('\xC3');
      if (at != std::string::npos) {
        EXPECT_EQ(line.substr(at, 2), "\xC3\xA9") << line;
      }
      // A byte with both top bits set opens a multi-byte UTF-8 character, so a line must not end
      // on one.
      EXPECT_TRUE(line.empty() || (static_cast<unsigned char>(line.back()) & 0xC0) != 0xC0)
          << "a line ends with the lead byte of a cut character: " << line;
    }
  }
}

TEST(PlayDisplay, MasterMetersFillCellsInProportionToTheirHeightInDb) {
  for (const int columns : {40, 80, 200}) {
    SCOPED_TRACE("columns " + std::to_string(columns));
    const std::vector<std::string> lines = playDisplay(sampleView(), columns);
    const std::string* meters = lineStarting(lines, "L [");
    ASSERT_NE(meters, nullptr);
    // -6 dB on a -48…0 dB scale lies 42/48 of the way up; -24 dB half way.
    for (const auto& [label, db] : {std::pair{"L [", -6.0}, std::pair{"R [", -24.0}}) {
      const std::string bar = barAfter(*meters, label);
      ASSERT_FALSE(bar.empty());
      const long filled = std::count(bar.begin(), bar.end(), '|');
      // For a 48-cell bar, -6 dB gives 48·42/48 = 42 cells and -24 dB gives 24; the rounding
      // covers widths where the product is not whole.
      EXPECT_EQ(filled, std::lround(bar.size() * (db + 48.0) / 48.0)) << *meters;
      EXPECT_EQ(bar.find('.'), static_cast<size_t>(filled)) << "filled cells come first";
    }
  }
}

TEST(PlayDisplay, ChannelRowShowsEachChannelsLevel) {
  const std::vector<std::string> lines = playDisplay(sampleView(), 80);
  const std::string* row = lineStarting(lines, "ch ");
  ASSERT_NE(row, nullptr);
  // Channel 1 at full scale is the top glyph, channel 6 at -24 dB the middle one of seven
  // steps (3.5 rounds to 4: '+'), the silent ones the bottom glyph; a space every 4 channels.
  EXPECT_EQ(*row, "ch @... .+.. .... ....");
}

TEST(PlayDisplay, PausedShowsEmptyMeters) {
  PlayView view = sampleView();
  view.paused = true;
  // A paused view keeps its measured levels, yet no meter cell fills and every channel shows the
  // bottom glyph; the title's marker turns from "> " to "|| ".
  const std::vector<std::string> lines = playDisplay(view, 80);
  EXPECT_EQ(lines.front().rfind("|| 2/3 ", 0), 0u) << lines.front();
  const std::string* meters = lineStarting(lines, "L [");
  ASSERT_NE(meters, nullptr);
  EXPECT_EQ(meters->find('|'), std::string::npos) << *meters;
  EXPECT_EQ(*lineStarting(lines, "ch "), "ch .... .... .... ....");
}

TEST(PlayDisplay, TailTimeCountsFromTheSongsEnd) {
  struct Case {
    int32_t positionMs, tailMs;
    std::string time;
  };
  // The song is 184000 ms (3:04): past it the clock holds the length and counts the tail, so
  // 187000 ms reads 3:04 plus 0:03; a tailMs of -1 marks a position still inside the song.
  const Case cases[] = {
      {183000, -1, "3:03 / 3:04 ["},  // before the end
      {187000, 3000, "3:04 + tail 0:03 ["},
      {214000, 30000, "3:04 + tail 0:30 ["},
  };
  for (const Case& c : cases) {
    PlayView view = sampleView();
    view.positionMs = c.positionMs;
    view.tailMs = c.tailMs;
    const std::vector<std::string> lines = playDisplay(view, 80);
    // The second line begins with the clock, straight before its progress bar.
    EXPECT_EQ(lines[1].rfind(c.time, 0), 0u) << lines[1];
    if (c.tailMs >= 0) {
      const std::string bar = barAfter(lines[1], "[");
      EXPECT_EQ(bar.find('.'), std::string::npos) << "the tail shows the whole song played";
    }
  }
}

TEST(PlayDisplay, MeterCellsFollowTheDbScale) {
  struct Case {
    float db;
    int cells, filled;
  };
  // Filled cells are cells·(dB+48)/48 rounded and held to 0…cells: -47 dB fills 1 of 48, -6 dB
  // fills 29·42/48 = 25.375, so 25 of 29, +3 dB fills all 29, and NaN or -48 dB and below fill
  // none.
  const Case cases[] = {
      {kSilenceDb, 48, 0}, {-60.0f, 48, 0}, {-48.0f, 48, 0}, {-47.0f, 48, 1}, {-24.0f, 48, 24},
      {-6.0f, 48, 42},     {-6.0f, 29, 25}, {0.0f, 29, 29},  {3.0f, 29, 29},  {NAN, 29, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(meterCells(c.db, c.cells), c.filled) << c.db << " dB in " << c.cells << " cells";
  }
}

TEST(PlayDisplay, PeaksInDbFallOffAtTheirRate) {
  // amplitudeDb is 20·log10 of the amplitude, so 0.5 gives -6.02 dB; zero, whose log is minus
  // infinity, gives kSilenceDb instead.
  EXPECT_NEAR(amplitudeDb(0.5f), -6.0206f, 1e-4f);
  EXPECT_FLOAT_EQ(amplitudeDb(1.0f), 0.0f);
  EXPECT_EQ(amplitudeDb(0.0f), kSilenceDb);

  struct Case {
    float shown, measured;
    double seconds;
    float expected;
  };
  // In the last case the shown -40 dB would fall 24 dB in the second to -64 dB, under the meter's
  // -48 dB floor.
  const Case cases[] = {
      {-20.0f, -6.0f, 0.05, -6.0f},           // a louder peak shows at once
      {-6.0f, -30.0f, 0.5, -18.0f},           // then falls 24 dB/s
      {-6.0f, -10.0f, 0.5, -10.0f},           // but not below what is measured now
      {-40.0f, kSilenceDb, 1.0, kSilenceDb},  // under the floor it is silence
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(fallOff(c.shown, c.measured, c.seconds), c.expected);
  }
}

}  // namespace
}  // namespace qlt::tool
