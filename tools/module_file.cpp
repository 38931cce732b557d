#include "tools/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace qlt::tool {


namespace {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = "is a directory";
    ok = false;
  } else if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    reason = "the file is too large (" + std::to_string(info.st_size) + " bytes)";
    ok = false;
  }
  if (ok) {
    // Read to the end rather than trusting the size, so that pipes work too.
    bytes.clear();
    if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        reason = std::strerror(errno);
        ok = false;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > UINT32_MAX) {
        reason = "the file is too large";
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  try {
    return readWholeFile(path, bytes, reason);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to read the file";
    return false;
  }
}

void printError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qlt: %s: %s\n", path.c_str(), reason.c_str());
}

std::unique_ptr<ModulePlayer> openModule(const std::string& path, SoundDevice* device,
                                         const std::string& displayName) {
  const std::string& name = displayName.empty() ? path : displayName;
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readFile(path, bytes, reason)) {
    printError(name, reason);
    return nullptr;
  }
  return openModuleBytes(std::move(bytes), name, device);
}

std::unique_ptr<ModulePlayer> openModuleBytes(std::vector<uint8_t> bytes, const std::string& name,
                                              SoundDevice* device) {
  auto player = std::make_unique<ModulePlayer>();
  player->outputDevice = device;
  if (!open(*player, std::move(bytes))) {
    printError(name, player->lastError);
    return nullptr;
  }
  return player;
}

int createTemporaryBeside(const std::string& path, std::string& temporary, std::string& reason) {
  std::string pattern = path + ".part-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  // mkstemp makes the file private; give it the permissions a new file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  temporary = pattern;
  return fd;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& reason) {
  std::string pattern;
  const int fd = createTemporaryBeside(path, pattern, reason);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      ::close(fd);
      ::unlink(pattern.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(pattern.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    ::unlink(pattern.c_str());
    return false;
  }
  return true;
}

}  // namespace qlt::tool
