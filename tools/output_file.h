// Where a command's output goes, decided from its path before any work is done, and the
// writing of it:
//  - a regular file, or a name not yet taken, is written under a temporary name beside it and
//    renamed over it at the end, so that a failure leaves nothing half written. A symbolic
//    link is followed, through any chain of links, to its final target: that file is replaced
//    (keeping its permission bits and, where allowed, its owner) and the links stay as they
//    are;
//  - a FIFO, a device or a socket is opened and written in place, as a stream: it is never
//    replaced by a regular file;
//  - "-", and this process's own descriptors named by path (/dev/stdout, /dev/fd/N,
//    /proc/self/fd/N), are written through that descriptor, at its position (an append stays
//    an append);
//  - a directory is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qlt::tool {

struct OutputTarget {
  enum class Kind { File, Stream, Descriptor };
  Kind kind = Kind::File;
  std::string path;     // File: the file to replace or create; Stream: the node to open
  int descriptor = -1;  // Descriptor: which of this process's descriptors
  bool exists = false;  // File: a file is there to be replaced, with the three fields below
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool fifo = false;  // Stream: a FIFO, whose opening waits for a reader
  dev_t device = 0;   // Stream: the node's identity
  ino_t inode = 0;
};

// Resolves the output named `path` as above. On failure (a directory, a loop of links, a
// folder that cannot be searched, a file whose folder is missing or cannot be written, a
// descriptor that is not open) returns false with the reason, before any work is done.
bool resolveOutput(const std::string& path, OutputTarget& target, std::string& reason);

// resolveOutput, refusing an output that is the file `input` itself (also through a link or
// another name), which the write would replace before, or while, it is read. "-" as the input
// is never refused.
bool resolveOutputBesideInput(const std::string& path, const std::string& input,
                              OutputTarget& target, std::string& reason);

// Whether `folder` is a folder this process can make files in (a read-only file system, a
// missing folder or one without write permission cannot be). On failure returns false with
// the reason.
bool checkOutputFolder(const std::string& folder, std::string& reason);

// The name of an output in messages: "standard output" for "-", else the path as given.
std::string outputName(const std::string& path);

// Whether the output is this process's standard output: what a command would print there
// goes to standard error instead, so as not to mix with the output.
bool isStandardOutput(const OutputTarget& target);

// An output being written: open gives a descriptor to write to, commit makes the output whole
// (renames the temporary file over the target, or closes the stream). Destroyed without a
// commit, it leaves a file target as it was: the temporary file is removed.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Opens the target; opening a FIFO waits for a reader. On failure returns false with the
  // reason.
  bool open(const OutputTarget& target, std::string& reason);
  int descriptor() const { return fd_; }
  // Writes all `size` bytes at `data`, or returns false with the reason.
  bool write(const void* data, size_t size, std::string& reason);
  bool commit(std::string& reason);

 private:
  OutputTarget target_;
  int fd_ = -1;
  std::string temporary_;  // the file beside a File target, until it is renamed
};

// Opens `target`, writes `size` bytes to it and commits them. On failure returns false with
// the reason, leaving a file target as it was.
bool writeOutput(const OutputTarget& target, const void* data, size_t size, std::string& reason);

}  // namespace qlt::tool
