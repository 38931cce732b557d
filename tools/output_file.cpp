#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qlt::tool {

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// The folder part of `path` with its slash ("" for a bare name, which lies in the current
// folder).
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder that holds `path`: its folder part, or "." for a bare name.
std::string folderOrCurrent(const std::string& path) {
  const std::string folder = folderOf(path);
  return folder.empty() ? std::string(".") : folder;
}

// The text of the symbolic link at `path`, or false with errno set.
bool readLink(const std::string& path, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(2 * buffer.size());
  }
}

// The descriptor of this process that `path` names through /proc (/proc/self/fd/N, and
// /dev/fd/N or /dev/stdout by way of their links), or −1.
int ownDescriptor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return -1;
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name.size() > 9 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) return -1;
  const std::string canonical = real;
  const std::string process = "/proc/" + std::to_string(::getpid());
  const std::string task = process + "/task/";  // /proc/thread-self/fd
  const bool own = canonical == process + "/fd" ||
                   (canonical.rfind(task, 0) == 0 && canonical.size() > task.size() + 3 &&
                    canonical.compare(canonical.size() - 3, 3, "/fd") == 0);
  return own ? std::atoi(name.c_str()) : -1;
}

void setStream(OutputTarget& target, const std::string& path, const struct stat& node) {
  target.kind = OutputTarget::Kind::Stream;
  target.path = path;
  target.fifo = S_ISFIFO(node.st_mode);
  target.device = node.st_dev;
  target.inode = node.st_ino;
}

// Creates a new, empty file beside `target`'s file (named after it with ".part-XXXXXX"), with
// the permissions of the file it will replace, or those a new file gets. Returns its
// descriptor and its name in `temporary`, or −1 with the reason.
int createTemporaryBeside(const OutputTarget& target, std::string& temporary, std::string& reason) {
  std::string pattern = target.path + ".part-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (target.exists) {
    // Root gives the file back to its owner; anyone else keeps the owner they may.
    if (::fchown(fd, target.owner, target.group) != 0) {
      // Not allowed: the file becomes this user's.
    }
    ::fchmod(fd, target.mode & 0777);
  } else {
    // mkstemp makes the file private; give it the permissions a new file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  temporary = pattern;
  return fd;
}

}  // namespace

bool resolveOutput(const std::string& given, OutputTarget& target, std::string& reason) {
  target = OutputTarget{};
  if (given == "-") {
    target.kind = OutputTarget::Kind::Descriptor;
    target.descriptor = STDOUT_FILENO;
    return true;
  }
  std::string path = given;
  for (int links = 0;; ++links) {
    const int own = ownDescriptor(path);
    if (own >= 0) {
      if (::fcntl(own, F_GETFD) < 0) {
        reason = std::strerror(errno);
        return false;
      }
      target.kind = OutputTarget::Kind::Descriptor;
      target.descriptor = own;
      return true;
    }
    struct stat node {};
    if (::lstat(path.c_str(), &node) != 0) {
      if (errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
      }
      // A new file, made beside it in its folder.
      target.kind = OutputTarget::Kind::File;
      target.path = path;
      return checkOutputFolder(folderOrCurrent(path), reason);
    }
    if (S_ISLNK(node.st_mode)) {
      if (links == kMaxLinks) {
        reason = std::strerror(ELOOP);
        return false;
      }
      std::string text;
      if (!readLink(path, text)) {
        reason = std::strerror(errno);
        return false;
      }
      const std::string next = !text.empty() && text[0] == '/' ? text : folderOf(path) + text;
      // The links of /proc name pipes and sockets that have no path ("pipe:[1234]"): such a
      // link is written through as it stands.
      struct stat end {};
      if (ownDescriptor(next) < 0 && ::stat(path.c_str(), &end) == 0 && !S_ISREG(end.st_mode) &&
          !S_ISDIR(end.st_mode) && ::lstat(next.c_str(), &node) != 0) {
        setStream(target, path, end);
        return true;
      }
      path = next;
      continue;
    }
    if (S_ISDIR(node.st_mode)) {
      reason = "is a directory";
      return false;
    }
    if (S_ISREG(node.st_mode)) {
      target.kind = OutputTarget::Kind::File;
      target.path = path;
      target.exists = true;
      target.mode = node.st_mode;
      target.owner = node.st_uid;
      target.group = node.st_gid;
      // The file is replaced by a new one made beside it in its folder.
      return checkOutputFolder(folderOrCurrent(path), reason);
    }
    setStream(target, path, node);
    return true;
  }
}

bool resolveOutputBesideInput(const std::string& path, const std::string& input,
                              OutputTarget& target, std::string& reason) {
  if (!resolveOutput(path, target, reason)) return false;
  if (input == "-" || target.kind != OutputTarget::Kind::File || !target.exists) return true;
  struct stat in {
  }, out{};
  if (::stat(input.c_str(), &in) != 0 || ::stat(target.path.c_str(), &out) != 0) return true;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return true;
  reason = "this is the input file; name another output";
  return false;
}

bool checkOutputFolder(const std::string& folder, std::string& reason) {
  struct stat node {};
  if (::stat(folder.c_str(), &node) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(node.st_mode)) {
    reason = std::strerror(ENOTDIR);
    return false;
  }
  // access() answers for this process's user, and says a read-only file system is one; for
  // root it grants every other write, which root can indeed make.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

std::string outputName(const std::string& path) {
  return path == "-" ? std::string("standard output") : path;
}

bool isStandardOutput(const OutputTarget& target) {
  if (target.kind == OutputTarget::Kind::Descriptor) return target.descriptor == STDOUT_FILENO;
  struct stat out {};
  return target.kind == OutputTarget::Kind::Stream && ::fstat(STDOUT_FILENO, &out) == 0 &&
         out.st_dev == target.device && out.st_ino == target.inode;
}

Output::~Output() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool Output::open(const OutputTarget& target, std::string& reason) {
  target_ = target;
  switch (target.kind) {
    case OutputTarget::Kind::File:
      fd_ = createTemporaryBeside(target, temporary_, reason);
      return fd_ >= 0;
    case OutputTarget::Kind::Stream:
      fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      break;
    case OutputTarget::Kind::Descriptor:
      // What was printed before goes first.
      if (target.descriptor == STDOUT_FILENO) std::fflush(stdout);
      fd_ = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
      break;
  }
  if (fd_ < 0) reason = std::strerror(errno);
  return fd_ >= 0;
}

bool Output::write(const void* data, size_t size, std::string& reason) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, bytes + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool Output::commit(std::string& reason) {
  const int status = ::close(fd_);
  fd_ = -1;
  if (status != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (temporary_.empty()) return true;
  if (::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  temporary_.clear();
  return true;
}

bool writeOutput(const OutputTarget& target, const void* data, size_t size, std::string& reason) {
  Output output;
  return output.open(target, reason) && output.write(data, size, reason) && output.commit(reason);
}

}  // namespace qlt::tool
