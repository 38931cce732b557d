// How `qlt` lays out its help: every line within kHelpColumns, an option's value shown by the
// name of what it is (MS, FILE, DB) and never by the parser's type or range, descriptions
// wrapped beside their option, and paragraphs of the footer (the keys, the examples) wrapped.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace qlt::tool {

inline constexpr size_t kHelpColumns = 79;  // so that an 80-column terminal never wraps
inline constexpr size_t kHelpLabelColumns = 26;

// `text` broken at spaces into lines that end by column `width`, for text that starts at
// column `indent`: every line after the first (also after a newline in `text`) begins with
// `indent` spaces, the first is where the caller put it. A word longer than a line stands on
// a line of its own. Ends without a newline.
std::string wrapText(const std::string& text, size_t width, size_t indent);

// "  LABEL" followed by the description wrapped at column `labelColumns` (on the next line
// when the label reaches it), within kHelpColumns; ends with a newline.
std::string helpEntry(const std::string& label, const std::string& description,
                      size_t labelColumns);

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(kHelpLabelColumns); }
  std::string make_option(const CLI::Option* option, bool positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
};

}  // namespace qlt::tool
