/*
 * Lays out CLI11 help text for qlt. Each option and subcommand becomes one entry through
 * helpEntry. helpEntry pads "  label" to the label column and wraps the description with wrapText,
 * so that its later lines start at that same column. An option's label is its name plus a value
 * name from valueName. valueName uses the name the command gave, and falls back to the option's
 * long name in capitals when the type name is only the parser's.
 */
#include "tools/help_format.h"

#include <cctype>
#include <sstream>

namespace qlt::tool {

namespace {

// The name of an option's value when the command gave none: the option's own long name in
// capitals (--bank BANK), never the parser's type.
std::string valueName(const CLI::Option* option) {
  const std::string given = option->get_type_name();
  // Only the part before the first colon counts; with no colon, npos keeps the whole type name.
  const size_t colon = given.find(':');
  const std::string name = given.substr(0, colon);
  const bool parserType = name.empty() || name == "TEXT" || name == "FLOAT" || name == "INT" ||
                          name == "UINT" || name == "NUMBER";
  if (!parserType) return name;
  // get_lnames holds long names without dashes, so --bank gives "bank", which becomes BANK; with
  // no long name the option's own name is used.
  std::string fallback =
      option->get_lnames().empty() ? option->get_name() : option->get_lnames()[0];
  for (char& c : fallback) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return fallback;
}

}  // namespace

std::string wrapText(const std::string& text, size_t width, size_t indent) {
  std::string out;
  std::istringstream paragraphs(text);
  std::string paragraph;
  bool firstParagraph = true;
  // Each line of the text is a paragraph; paragraphs are joined by a newline plus the indent.
  while (std::getline(paragraphs, paragraph)) {
    if (!firstParagraph) out += '\n' + std::string(indent, ' ');
    firstParagraph = false;
    // Leading spaces of a paragraph stay: they indent an example.
    size_t lead = 0;
    while (lead < paragraph.size() && paragraph[lead] == ' ') ++lead;
    std::string line = paragraph.substr(0, lead);
    // For width 79 and indent 26 the room is 53; the room is at least 1 even when width does not
    // exceed indent.
    const size_t room = width > indent ? width - indent : 1;
    std::istringstream words(paragraph.substr(lead));
    std::string word;
    bool lineHasWord = false;
    while (words >> word) {
      // A break happens only after a line already holds a word, so an over-long word stands alone.
      // For example, with room 53, a 50-character line and a 3-letter word give 50 + 1 + 3 = 54,
      // which breaks.
      if (lineHasWord && line.size() + 1 + word.size() > room) {
        out += line + '\n' + std::string(indent, ' ');
        // Continuation lines repeat the paragraph's leading spaces.
        line = std::string(lead, ' ');
        lineHasWord = false;
      }
      line += (lineHasWord ? " " : "") + word;
      lineHasWord = true;
    }
    out += line;
  }
  return out;
}

std::string helpEntry(const std::string& label, const std::string& description,
                      size_t labelColumns) {
  std::string out = "  " + label;
  if (description.empty()) return out + '\n';
  // The +1 keeps at least one space before the description. With 26 label columns, a 25-character
  // entry gets one space of padding, while a 26-character one moves the description to the next
  // line.
  if (out.size() + 1 > labelColumns) {
    out += '\n' + std::string(labelColumns, ' ');
  } else {
    out += std::string(labelColumns - out.size(), ' ');
  }
  return out + wrapText(description, kHelpColumns, labelColumns) + '\n';
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
  return helpEntry(make_option_name(option, positional) + make_option_opts(option),
                   make_option_desc(option), get_column_width());
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // A flag has no value, and so no type name.
  if (option->get_positional() || option->get_type_name().empty()) return {};
  std::string out = " " + valueName(option);
  // An option that takes any number of values is marked with " ...".
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
  return out;
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  return helpEntry(command->get_display_name(true), command->get_description(), get_column_width());
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  return description.empty() ? std::string() : wrapText(description, kHelpColumns, 0) + '\n';
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  const std::string footer = app->get_footer();
  return footer.empty() ? std::string() : wrapText(footer, kHelpColumns, 0) + '\n';
}

}  // namespace qlt::tool
