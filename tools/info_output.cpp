/*
 * Buffers printed text and writes it with write() on descriptor 1, in pieces of at least 64 KiB,
 * retrying partial and interrupted writes. The first error's reason is kept; from then on print
 * discards text. finish must come last: it writes the rest and reports a failure to stderr at most
 * once.
 */
#include "tools/info_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qlt::tool {

namespace {

// Text gathered before it is written: few system calls, little memory.
constexpr size_t kPieceBytes = size_t{64} << 10;

}  // namespace

void PrintedOutput::print(std::string_view text) {
  if (failed()) return;
  pending_ += text;
  if (pending_.size() >= kPieceBytes) flush();
}

void PrintedOutput::printFormatted(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the full length even when it truncates. Text of 512 bytes or more is
  // formatted a second time into a buffer of exactly that size; va_start is needed again because
  // the first pass used up the arguments.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof text) {
    print({text, static_cast<size_t>(n)});
    return;
  }
  std::string longer(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(longer.data(), longer.size(), format, args);
  va_end(args);
  longer.pop_back();
  print(longer);
}

void PrintedOutput::flush() {
  // Whatever went through stdio before goes first.
  std::fflush(stdout);
  size_t written = 0;
  while (written < pending_.size() && !failed()) {
    const ssize_t n = ::write(STDOUT_FILENO, pending_.data() + written, pending_.size() - written);
    if (n < 0) {
      if (errno != EINTR) reason_ = std::strerror(errno);
    } else {
      written += static_cast<size_t>(n);
    }
  }
  // On failure the unwritten bytes are dropped too.
  pending_.clear();
}

bool PrintedOutput::finish() {
  if (!failed()) flush();
  if (failed() && !reported_) {
    std::fprintf(stderr, "qlt: standard output: %s\n", reason_.c_str());
    reported_ = true;
  }
  return !failed();
}

}  // namespace qlt::tool
