#include "tools/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "player/module_reader.h"

namespace qlt::tool {

namespace {

// Opens `path` for reading and says what it is; a directory is refused. "-" is standard
// input, taken through a descriptor of its own so that closing it leaves standard input open.
int openInput(const std::string& path, struct stat& info, std::string& reason) {
  const int fd = path == kStandardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = "is a directory";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

std::string tooLarge(uint64_t maxBytes, const char* kind) {
  return "the file is larger than " + std::to_string(maxBytes) + " bytes, the most qlt reads of " +
         kind;
}

bool readWholeFile(const std::string& path, uint64_t maxBytes, const char* kind,
                   std::vector<uint8_t>& bytes, std::string& reason) {
  struct stat info {};
  const int fd = openInput(path, info, reason);
  if (fd < 0) return false;
  bool ok = true;
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > maxBytes) {
    reason = tooLarge(maxBytes, kind);
    ok = false;
  }
  if (ok) {
    // Read to the end rather than trusting the size, so that pipes work too. Room for the
    // largest input costs only the pages that are written.
    bytes.clear();
    bytes.reserve(static_cast<size_t>(S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size)
                                                            : maxBytes + 1));
    uint8_t chunk[65536];
    for (;;) {
      // One byte past the limit tells a larger input, and the room above holds it.
      const size_t room = static_cast<size_t>(maxBytes + 1 - bytes.size());
      const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, room));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        reason = std::strerror(errno);
        ok = false;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > maxBytes) {
        reason = tooLarge(maxBytes, kind);
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

bool readModuleBytes(const std::string& path, uint64_t maxAfter, std::vector<uint8_t>& bytes,
                     std::string& reason, uint64_t* fileSize) {
  struct stat info {};
  const int fd = openInput(path, info, reason);
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Unbuffered: from a pipe, no more is taken than the module and what is asked for after it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::optional<uint64_t> regularSize;
  if (S_ISREG(info.st_mode)) regularSize = static_cast<uint64_t>(info.st_size);
  const ModuleRead read = readModule(file, regularSize, maxAfter, bytes, reason);
  std::fclose(file);
  if (fileSize) *fileSize = regularSize ? *regularSize : bytes.size();
  if (read == ModuleRead::MoreFollows) {
    reason = "more than " + std::to_string(maxAfter) +
             " bytes follow the module's last block, the most qlt keeps of them";
  }
  return read == ModuleRead::Ok;
}

// What a file that failed to open as a module is, when its first bytes show a kind of file
// people often hand to the wrong command, with the command that takes it; empty otherwise.
std::string foreignFileReason(const std::vector<uint8_t>& bytes) {
  const auto startsWith = [&bytes](std::string_view magic, size_t at = 0) {
    return bytes.size() >= at + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  };
  if (startsWith("MThd"))
    return "a Standard MIDI File, not a module (qlt import makes a module of it)";
  if (startsWith("RIFF") && startsWith("WAVE", 8)) return "a WAV file, not a module";
  if (startsWith("fLaC")) return "a FLAC file, not a module";
  if (startsWith("OggS")) return "an Ogg file, not a module";
  const auto text = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) {
    return b != ' ' && b != '\t' && b != '\n' && b != '\r';
  });
  if (text != bytes.end() && *text == '{') {
    return "a JSON file, not a module (qlt build makes a module of a module's JSON form)";
  }
  return {};
}

}  // namespace

bool readFile(const std::string& path, uint64_t maxBytes, const char* kind,
              std::vector<uint8_t>& bytes, std::string& reason) {
  try {
    return readWholeFile(path, maxBytes, kind, bytes, reason);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to read the file";
    return false;
  }
}

bool readModuleFile(const std::string& path, uint64_t maxAfter, std::vector<uint8_t>& bytes,
                    std::string& reason, uint64_t* fileSize) {
  try {
    return readModuleBytes(path, maxAfter, bytes, reason, fileSize);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to read the file";
    return false;
  }
}

std::string inputName(const std::string& path) {
  return path == kStandardInput ? std::string("standard input") : path;
}

void printError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qlt: %s: %s\n", path.c_str(), reason.c_str());
}

std::unique_ptr<ModulePlayer> openModule(const std::string& path, SoundDevice* device,
                                         const std::string& displayName, uint64_t* fileSize,
                                         uint32_t sampleRate) {
  const std::string name = displayName.empty() ? inputName(path) : displayName;
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readModuleFile(path, 0, bytes, reason, fileSize)) {
    const std::string foreign = foreignFileReason(bytes);
    printError(name, foreign.empty() ? reason : foreign);
    return nullptr;
  }
  return openModuleBytes(std::move(bytes), name, device, sampleRate);
}

std::unique_ptr<ModulePlayer> openModuleBytes(std::vector<uint8_t> bytes, const std::string& name,
                                              SoundDevice* device, uint32_t sampleRate) {
  // What the bytes are, should they not be a module; worked out before they move.
  const std::string foreign = foreignFileReason(bytes);
  auto player = std::make_unique<ModulePlayer>();
  player->outputDevice = device;
  player->sampleRate = sampleRate;
  if (!open(*player, std::move(bytes))) {
    printError(name, foreign.empty() ? player->lastError : foreign);
    return nullptr;
  }
  return player;
}

}  // namespace qlt::tool
