/*
 * Checks help layout: wrapText breaks text at spaces and indents each later line, and helpEntry
 * puts a label after two spaces with its description wrapped from a given column, or below a label
 * that reaches that column.
 */
#include "tools/help_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/text_lines.h"

namespace qlt::tool {
namespace {

using test::linesOf;

// By these cases the first line also leaves room for the indent: at width 13 and indent 4, "one
// two three" (13 columns) does not fit. A word too long for the width keeps a line to itself.
TEST(HelpFormat, WrapsAtSpacesWithinTheWidthAndIndentsFollowingLines) {
  const struct {
    std::string text;
    size_t width, indent;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three four", 9, 0, {"one two", "three", "four"}},
      {"one two three four", 13, 4, {"one two", "    three", "    four"}},
      {"a verylongwordthatdoesnotfit b", 10, 2, {"a", "  verylongwordthatdoesnotfit", "  b"}},
      {"first\n  qlt play x", 40, 3, {"first", "     qlt play x"}},
      {"", 10, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linesOf(wrapText(c.text, c.width, c.indent)), c.lines) << c.text;
  }
}

TEST(HelpFormat, AnEntryPutsItsDescriptionInTheColumnOrBelowALongLabel) {
  EXPECT_EQ(helpEntry("--json", "print JSON", 12), "  --json    print JSON\n");
  EXPECT_EQ(helpEntry("--samplerate HZ", "the rate", 12),
            "  --samplerate HZ\n            the rate\n");
  const std::vector<std::string> lines =
      linesOf(helpEntry("-o", std::string(50, 'w') + " " + std::string(30, 'v'), 26));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  -o" + std::string(22, ' ') + std::string(50, 'w'));
  EXPECT_EQ(lines[1], std::string(26, ' ') + std::string(30, 'v'));
}

}  // namespace
}  // namespace qlt::tool
