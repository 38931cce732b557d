#include "tools/play_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/progress.h"

namespace qlt::tool {

namespace {

// The channel row's characters, from silent to full scale; a level picks one as a meter of
// kChannelGlyphSteps cells would fill.
constexpr char kChannelGlyphs[] = ".:-=+*#@";
constexpr int kChannelGlyphSteps = sizeof kChannelGlyphs - 2;
constexpr int kChannelGroup = 4;  // channels between the row's spaces
// A name is shortened no further than this while the list place can go instead.
constexpr int kMinNameColumns = 12;
constexpr int kMinMeterCells = 8;
constexpr int kReadingColumns = 5;  // "-12.3"
constexpr const char* kEllipsis = "...";

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `columns` bytes, never inside a UTF-8 sequence. A byte counts as a
// column, which can only overstate a UTF-8 name's width.
std::string fit(const std::string& text, int columns) {
  if (columns <= 0) return {};
  if (static_cast<int>(text.size()) <= columns) return text;
  size_t end = static_cast<size_t>(columns);
  while (end > 0 && continuationByte(text[end])) --end;
  return text.substr(0, end);
}

// The name as it may be shown: control characters (which could move the cursor or change the
// terminal's state) become '?', and a name longer than `columns` loses its middle, so that
// both its start and its end (often what tells two files apart) stay.
std::string shortName(std::string name, int columns) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (static_cast<int>(name.size()) <= columns) return name;
  const int ellipsis = static_cast<int>(std::char_traits<char>::length(kEllipsis));
  if (columns <= ellipsis + 1) return fit(name, columns);
  const int kept = columns - ellipsis;
  const std::string head = fit(name, (kept + 1) / 2);
  size_t tailStart = name.size() - static_cast<size_t>(kept - static_cast<int>(head.size()));
  while (tailStart < name.size() && continuationByte(name[tailStart])) ++tailStart;
  return head + kEllipsis + name.substr(tailStart);
}

std::string titleLine(const PlayView& view, int columns) {
  const std::string state = view.paused ? "||" : ">";
  std::string place;
  if (view.songs > 1) {
    place.append(" ").append(std::to_string(view.song)).append("/");
    place.append(std::to_string(view.songs));
  }
  int room = columns - static_cast<int>(state.size() + place.size()) - 1;
  if (room<kMinNameColumns&& static_cast<int>(view.name.size())> room) {
    place.clear();
    room = columns - static_cast<int>(state.size()) - 1;
  }
  return fit(state + place + " " + shortName(view.name, std::max(room, 0)), columns);
}

std::string bar(int filled, int cells, char full, char empty) {
  return std::string(static_cast<size_t>(filled), full) +
         std::string(static_cast<size_t>(cells - filled), empty);
}

std::string timeLine(const PlayView& view, int columns) {
  const std::string time = view.tailMs >= 0
                               ? formatTime(view.lengthMs) + " + tail " + formatTime(view.tailMs)
                               : formatTime(view.positionMs) + " / " + formatTime(view.lengthMs);
  std::string volume = " vol " + std::to_string(view.volumePercent) + "%";
  std::string loop = view.looping ? " loop" : "";
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()); };

  // The bar's brackets and the space before it take three columns.
  const int barCells =
      std::min(kMaxProgressCells, columns - width(time) - width(volume) - width(loop) - 3);
  std::string progress;
  if (barCells >= kMinProgressCells) {
    double fraction = 1.0;
    if (view.tailMs < 0 && view.lengthMs > 0) {
      fraction = std::clamp(static_cast<double>(view.positionMs) / view.lengthMs, 0.0, 1.0);
    }
    const int filled = static_cast<int>(std::lround(fraction * barCells));
    progress = " [" + bar(filled, barCells, '#', '.') + "]";
  } else {
    if (width(time) + width(volume) + width(loop) > columns) loop.clear();
    if (width(time) + width(volume) > columns) volume.clear();
  }
  return fit(time + progress + volume + loop, columns);
}

std::string reading(float db, bool silent) {
  if (silent || db <= kMeterFloorDb) return "  -- ";
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f", static_cast<double>(std::min(db, 0.0f)));
  return text;
}

std::string meterLine(const PlayView& view, int columns) {
  // Per side "L [" and "]", with a reading also " " and the reading; two spaces between.
  constexpr int kSideColumns = 4, kBetween = 2;
  constexpr int kWithReadings = 2 * (kSideColumns + 1 + kReadingColumns) + kBetween;
  constexpr int kWithout = 2 * kSideColumns + kBetween;
  const bool readings = (columns - kWithReadings) / 2 >= kMinMeterCells;
  const int cells =
      std::min(kMaxMeterCells, std::max(1, (columns - (readings ? kWithReadings : kWithout)) / 2));
  std::string line;
  const char* labels[2] = {"L", "R"};
  for (int side = 0; side < 2; ++side) {
    const float db = view.masterDb[side];
    const int filled = view.paused ? 0 : meterCells(db, cells);
    if (side == 1) line += "  ";
    line.append(labels[side]).append(" [").append(bar(filled, cells, '|', '.')).append("]");
    if (readings) line.append(" ").append(reading(db, view.paused));
  }
  return fit(line, columns);
}

std::string channelLine(const PlayView& view) {
  std::string line = "ch";
  for (int c = 0; c < kChannelCount; ++c) {
    if (c % kChannelGroup == 0) line += ' ';
    line += kChannelGlyphs[view.paused ? 0 : meterCells(view.channelDb[c], kChannelGlyphSteps)];
  }
  return line;
}

std::string keyLine(const PlayView& view, int columns) {
  // In the order shown, each with its rank: the lower, the longer it stays as room shrinks.
  struct Item {
    const char* text;
    int rank;
  };
  std::vector<Item> items = {
      {"space pause", 1}, {"<- -> seek", 3}, {"+/- volume", 2}, {"n/p song", 4}, {"q quit", 0}};
  if (view.songs <= 1) items.erase(items.begin() + 3);
  constexpr int kGap = 2;
  int keptRank = -1, used = -kGap;
  for (int rank = 0; rank <= 4; ++rank) {
    int add = 0;
    for (const Item& item : items) {
      if (item.rank == rank) add += static_cast<int>(std::char_traits<char>::length(item.text));
    }
    if (add == 0) continue;
    if (used + kGap + add > columns) break;
    used += kGap + add;
    keptRank = rank;
  }
  std::string line;
  for (const Item& item : items) {
    if (item.rank > keptRank && item.rank != 0) continue;
    if (!line.empty()) line += "  ";
    line += item.text;
  }
  return fit(line, columns);
}

}  // namespace

int meterCells(float db, int cells) {
  if (!(db > kMeterFloorDb)) return 0;
  if (db >= 0.0f) return cells;
  const double share = (static_cast<double>(db) - kMeterFloorDb) / -kMeterFloorDb;
  return std::clamp(static_cast<int>(std::lround(share * cells)), 0, cells);
}

float amplitudeDb(float amplitude) {
  if (!(amplitude > 0.0f)) return kSilenceDb;
  return 20.0f * std::log10(amplitude);
}

float fallOff(float shownDb, float measuredDb, double seconds) {
  const float fallen = shownDb - static_cast<float>(kMeterFallDbPerSecond * seconds);
  const float peak = std::max(measuredDb, fallen);
  return peak > kMeterFloorDb ? peak : kSilenceDb;
}

std::vector<std::string> playDisplay(const PlayView& view, int columns) {
  columns = std::max(columns, 1);
  std::vector<std::string> lines = {titleLine(view, columns), timeLine(view, columns),
                                    meterLine(view, columns)};
  if (columns >= kChannelRowColumns) lines.push_back(channelLine(view));
  lines.push_back(keyLine(view, columns));
  return lines;
}

}  // namespace qlt::tool
