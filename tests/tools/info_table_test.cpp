// The table `qlt info` prints for several modules: its columns, and names shortened to fit.
#include "tools/info_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text_lines.h"

namespace qlt::tool {
namespace {

using test::linesOf;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Columns a line takes: one per UTF-8 character.
size_t columnsOf(const std::string& line) {
  size_t n = 0;
  for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(InfoTable, OneRowPerModuleInAlignedColumns) {
  const std::vector<InfoRow> rows = {
      {"song.qlt", 4000, 3, 21, 120.0, 150.0, {4, 4}, 1234},
      {"long.qlt", 3723004, 16, 123456, 60e6 / 450000, 60e6 / 450000, {6, 8}, 98765},
      {"odd.qlt", 0, 0, 0, std::nullopt, std::nullopt, {4, 4}, 16},
  };
  const std::string expected =
      "     length  ch   notes      bpm  sig  bytes  file\n"
      "   0:04.000   3      21  120-150  4/4   1234  song.qlt\n"
      "1:02:03.004  16  123456   133.33  6/8  98765  long.qlt\n"
      "   0:00.000   0       0        -  4/4     16  odd.qlt\n";
  EXPECT_EQ(formatInfoTable(rows, 80), expected);
}

TEST(InfoTable, ANameTooLongKeepsItsEndWithinTheWidth) {
  const std::string folder(100, 'd');
  const struct {
    std::string name;
    std::string shown;  // how the name ends the row
  } cases[] = {
      {folder + "/song.qlt", "\u2026" + std::string(42 - 1 - 9, 'd') + "/song.qlt"},
      // A cut never splits a character: "é" is two bytes, one column.
      {repeat("\u00e9", 50), "\u2026" + repeat("\u00e9", 41)},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines =
        linesOf(formatInfoTable({{c.name, 4000, 3, 21, 120.0, 120.0, {4, 4}, 1234}}, 80));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_LE(columnsOf(line), 80u) << line;
    // The numbers take 38 columns: widths 8, 2, 5, 3, 3 and 5 (the longer of each header and
    // "0:04.000", "3", "21", "120", "4/4", "1234"), each with a gap of 2; 42 are left.
    EXPECT_EQ(columnsOf(lines[1]), 80u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - c.shown.size()), c.shown) << lines[1];
  }
}

TEST(InfoTable, LengthsAndTempoRanges) {
  EXPECT_EQ(formatLength(0), "0:00.000");
  EXPECT_EQ(formatLength(61001), "1:01.001");
  EXPECT_EQ(formatLength(3600000), "1:00:00.000");
  EXPECT_EQ(formatBpmRange(120.0, 120.0), "120");
  EXPECT_EQ(formatBpmRange(100.0, 150.0), "100-150");
  EXPECT_EQ(formatBpmRange(std::nullopt, std::nullopt), "-");
}

}  // namespace
}  // namespace qlt::tool
