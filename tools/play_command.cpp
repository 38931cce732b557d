#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "audio/sdl_device.h"
#include "tools/commands.h"
#include "tools/demo_song.h"
#include "tools/module_file.h"
#include "tools/progress.h"
#include "tools/song_end.h"

namespace qlt::tool {

namespace {

volatile std::sig_atomic_t quitRequested = 0;
void onQuit(int) { quitRequested = 1; }

// The controlling terminal in raw mode (no echo, a key at a time) for as long as this lives.
class KeyReader {
 public:
  KeyReader() {
    fd_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    if (::tcgetattr(fd_, &saved_) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  ~KeyReader() {
    if (fd_ >= 0) {
      ::tcsetattr(fd_, TCSANOW, &saved_);
      ::close(fd_);
    }
  }

  // Waits up to `ms` for input and returns what was typed ("" when nothing).
  std::string read(int ms) {
    if (fd_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return {};
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    char bytes[64];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  termios saved_{};
};

// A level 0..1 as a bar of `width` characters.
std::string levelBar(float level, int width) {
  const int n = std::clamp(static_cast<int>(level * width + 0.5f), 0, width);
  return std::string(static_cast<size_t>(n), '|') +
         std::string(static_cast<size_t>(width - n), ' ');
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runPlay(const PlayOptions& options) {
  std::string path = options.input;
  std::string name = baseName(path);
  if (path == "-") {
    path = "/dev/stdin";
    name = "standard input";
  }

  auto device = std::make_unique<SoundDevice>();
  device->driver = &sdlDriver();
  // Without a file: the demo song that comes with the program.
  const auto player =
      path.empty()
          ? openModuleBytes({qlt_demo_qlt, qlt_demo_qlt + qlt_demo_qlt_size}, "demo", device.get())
          : openModule(path, device.get(), name);
  if (!player) return 1;
  if (!player->audio.deviceOpen) {
    std::fprintf(stderr, "qlt: cannot open the sound device: %s\n", player->audio.error.c_str());
    close(*player);
    return 1;
  }

  const bool display = ::isatty(STDOUT_FILENO) == 1;
  std::unique_ptr<KeyReader> keys;
  if (display) keys = std::make_unique<KeyReader>();
  quitRequested = 0;
  auto previousInt = std::signal(SIGINT, onQuit);
  auto previousTerm = std::signal(SIGTERM, onQuit);

  const int64_t tailFrames = static_cast<int64_t>(options.tailSeconds * 44100.0 + 0.5);
  const int32_t length = lengthMs(*player);
  float volume = 1.0f;
  bool paused = false;
  int32_t pausedMs = 0;
  float left = 0.0f, right = 0.0f;
  play(*player, 0);

  while (!quitRequested) {
    const std::string typed = keys ? keys->read(100) : std::string();
    if (!keys) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (size_t i = 0; i < typed.size(); ++i) {
      const char c = typed[i];
      int seek = 0;
      if (c == 'q' || c == 'Q') {
        quitRequested = 1;
      } else if (c == ' ') {
        // Pause as the window does: a 1 ms fade, and later play from the paused position.
        if (paused) {
          play(*player, pausedMs);
          paused = false;
        } else {
          pausedMs = currentTimeMs(*player);
          stop(*player, 1);
          paused = true;
        }
      } else if (c == '+' || c == '=') {
        volume = std::min(1.0f, volume + 0.1f);
        setVolume(*player, volume);
      } else if (c == '-' || c == '_') {
        volume = std::max(0.0f, volume - 0.1f);
        setVolume(*player, volume);
      } else if (c == '\033' && i + 2 < typed.size() && typed[i + 1] == '[') {
        if (typed[i + 2] == 'C') seek = 5000;
        if (typed[i + 2] == 'D') seek = -5000;
        i += 2;
      }
      if (seek != 0) {
        const int32_t from = paused ? pausedMs : currentTimeMs(*player);
        const int32_t to = std::clamp(from + seek, 0, std::max(length, 0));
        if (paused) {
          pausedMs = to;
        } else {
          play(*player, to);
        }
      }
    }
    if (!paused && framesPastTheEnd(*player, tailFrames) >= 0) {
      // What was rendered last still has to come out of the sound buffer (about 371 ms).
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      break;
    }
    if (display) {
      mainLevels(*player, left, right);
      const int32_t now = paused ? pausedMs : currentTimeMs(*player);
      const double fraction = length > 0 ? std::min(1.0, static_cast<double>(now) / length) : 1.0;
      const int filled = static_cast<int>(fraction * 24 + 0.5);
      std::printf("\r\033[K%s %s  %s / %s [%s%s] L[%s] R[%s] vol %d%%", paused ? "||" : "> ",
                  name.c_str(), formatTime(now).c_str(), formatTime(length).c_str(),
                  std::string(static_cast<size_t>(filled), '#').c_str(),
                  std::string(static_cast<size_t>(24 - filled), '.').c_str(),
                  levelBar(left, 8).c_str(), levelBar(right, 8).c_str(),
                  static_cast<int>(volume * 100 + 0.5f));
      std::fflush(stdout);
    }
  }
  keys.reset();
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  if (display) std::printf("\r\033[K");
  stop(*player, 0);
  close(*player);
  return 0;
}

}  // namespace qlt::tool
