/*
 * Lays out one table row per module: numeric columns are right-aligned to their widest cell, and
 * the file name comes last. Every character counts as one column, whether it is ASCII or multibyte
 * UTF-8. The numeric widths leave the name whatever room the width allows, at least 8 columns. A
 * longer name loses its start behind "…".
 */
#include "tools/info_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace qlt::tool {

namespace {

// The columns of numbers, then the name.
constexpr std::array<const char*, 6> kHeaders = {"length", "ch", "notes", "bpm", "sig", "bytes"};
constexpr const char* kNameHeader = "file";
constexpr int kGap = 2;        // spaces between columns
constexpr int kLeastName = 8;  // the name keeps at least this many columns
constexpr const char* kEllipsis = "\u2026";

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Columns `text` takes: one per UTF-8 character.
int columns(const std::string& text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// `name` in at most `room` columns: whole, or "…" and as much of its end as fits.
std::string fitName(const std::string& name, int room) {
  if (columns(name) <= room) return name;
  size_t start = name.size();
  // Counts character starts backwards from the end until room − 1 characters are kept, leaving one
  // column for the ellipsis. For example, "abcdefghij" with a room of 8 becomes "…defghij".
  for (int kept = 0; kept < room - 1 && start > 0;) {
    --start;
    if (!isContinuationByte(name[start])) ++kept;
  }
  // Never begin inside a character.
  while (start < name.size() && isContinuationByte(name[start])) ++start;
  return kEllipsis + name.substr(start);
}

}  // namespace

std::string formatLength(int32_t ms) {
  // For example, 3723456 ms gives h = 1, m = 2, s = 3 and f = 456, which prints as "1:02:03.456".
  const int32_t h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  char text[48];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", h, m, s, f);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d.%03d", m, s, f);
  }
  return text;
}

std::string formatBpmRange(const std::optional<double>& minBpm,
                           const std::optional<double>& maxBpm) {
  if (!minBpm || !maxBpm) return "-";
  const std::string low = formatBpm(*minBpm), high = formatBpm(*maxBpm);
  // A range whose ends print the same after rounding, such as 120.001 and 120.004, shows as a
  // single tempo.
  return low == high ? low : low + "-" + high;
}

std::string formatInfoTable(const std::vector<InfoRow>& rows, int width) {
  std::vector<std::array<std::string, kHeaders.size()>> cells;
  std::array<int, kHeaders.size()> widths{};
  for (size_t c = 0; c < kHeaders.size(); ++c) widths[c] = columns(kHeaders[c]);
  for (const InfoRow& row : rows) {
    cells.push_back({formatLength(row.lengthMs), std::to_string(row.channelsUsed),
                     std::to_string(row.noteOns), formatBpmRange(row.minBpm, row.maxBpm),
                     formatSignature(row.signature), std::to_string(row.fileSize)});
    for (size_t c = 0; c < kHeaders.size(); ++c) {
      widths[c] = std::max(widths[c], columns(cells.back()[c]));
    }
  }
  int numbers = 0;
  for (int w : widths) numbers += w + kGap;
  // Each numeric column takes its width plus the gap. With 50 columns of numbers in a width of 80,
  // the name gets 30 columns.
  const int room = std::max(kLeastName, width - numbers);

  const auto line = [&](const auto& texts, const std::string& name) {
    std::string out;
    for (size_t c = 0; c < kHeaders.size(); ++c) {
      // Left padding right-aligns each cell in its column.
      out.append(static_cast<size_t>(widths[c] - columns(texts[c])), ' ');
      out += texts[c];
      out.append(kGap, ' ');
    }
    return out + fitName(name, room) + "\n";
  };
  std::array<std::string, kHeaders.size()> header;
  // The headers are copied into strings so the same line lambda formats the header and the rows.
  std::copy(kHeaders.begin(), kHeaders.end(), header.begin());
  std::string table = line(header, kNameHeader);
  for (size_t r = 0; r < rows.size(); ++r) table += line(cells[r], rows[r].name);
  return table;
}

}  // namespace qlt::tool
