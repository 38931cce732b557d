// Standard output for the commands that print what they find in a module (info, events).
//
// Text goes straight to the descriptor in large pieces, not through stdio: a stdio stream that
// fails on a large write keeps no trace of why, so a full disk would be reported as a bare
// "write error". Here the first failure is kept with its reason and reported once.
#pragma once

#include <string>
#include <string_view>

namespace qlt::tool {

class PrintedOutput {
 public:
  PrintedOutput() = default;
  PrintedOutput(const PrintedOutput&) = delete;
  PrintedOutput& operator=(const PrintedOutput&) = delete;

  // Adds `text`; after a failure nothing more is written.
  void print(std::string_view text);
  // Adds the text `format` and its arguments make, as printf does.
  [[gnu::format(printf, 2, 3)]] void printFormatted(const char* format, ...);
  // Writes what is pending. Returns whether everything arrived; when not, prints
  // "qlt: standard output: reason" to stderr, once.
  bool finish();
  bool failed() const { return !reason_.empty(); }

 private:
  void flush();

  std::string pending_;
  std::string reason_;  // why a write failed; empty while none has
  bool reported_ = false;
};

}  // namespace qlt::tool
