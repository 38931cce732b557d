#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "synth/constants.h"
#include "tools/commands.h"
#include "tools/demo_song.h"
#include "tools/module_file.h"
#include "tools/progress.h"
#include "tools/song_end.h"

namespace qlt::tool {

namespace {

volatile std::sig_atomic_t quitRequested = 0;  // q was typed or a signal arrived
volatile std::sig_atomic_t quitSignal = 0;     // the signal that asked to quit, 0 for none
void onQuit(int number) {
  quitSignal = number;
  quitRequested = 1;
}

// While this lives, SIGINT and SIGTERM end the play loop instead of the program, so that the
// terminal and the sound device are put back first. Made before the sound device opens: the
// sound library then sees a handler in place and leaves these signals alone. A signal that was
// ignored (a job started in the background by a shell) stays ignored.
class QuitSignals {
 public:
  QuitSignals() {
    quitRequested = 0;
    quitSignal = 0;
    for (int i = 0; i < kCount; ++i) {
      if (::sigaction(kWatched[i], nullptr, &previous_[i]) != 0) continue;
      if (previous_[i].sa_handler == SIG_IGN) continue;
      struct sigaction action = {};
      action.sa_handler = onQuit;
      sigemptyset(&action.sa_mask);
      installed_[i] = ::sigaction(kWatched[i], &action, nullptr) == 0;
    }
  }
  ~QuitSignals() {
    for (int i = 0; i < kCount; ++i) {
      if (installed_[i]) ::sigaction(kWatched[i], &previous_[i], nullptr);
    }
  }
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  static constexpr int kCount = 2;
  static constexpr int kWatched[kCount] = {SIGINT, SIGTERM};
  struct sigaction previous_[kCount] = {};
  bool installed_[kCount] = {};
};

// Once everything is closed: ends the program by the signal that asked it to quit, so that the
// shell sees that signal (status 128 + its number); returns `status` when none arrived.
int endStatus(int status) {
  const int number = quitSignal;
  if (number == 0) return status;
  std::fflush(nullptr);
  std::signal(number, SIG_DFL);
  std::raise(number);
  constexpr int kSignalStatusBase = 128;  // only reached if the signal could not end the program
  return kSignalStatusBase + number;
}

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

// What a playing session holds between keys: where it is and how loud.
struct Session {
  ModulePlayer& player;
  int32_t length = 0;  // ms
  float volume = 1.0f;
  bool paused = false;
  int32_t pausedMs = 0;  // where play resumes after a pause
  // The meters as shown: mainLevels adds each reading to the last one shown.
  float left = 0.0f, right = 0.0f;
};

// Pause as the window does: a 1 ms fade, and later play from the paused position.
void togglePause(Session& s) {
  if (s.paused) {
    play(s.player, s.pausedMs);
    s.paused = false;
  } else {
    s.pausedMs = currentTimeMs(s.player);
    stop(s.player, 1);
    s.paused = true;
  }
}

// Moves by `seekMs` within the song; while paused, only the position to resume from moves.
void seekBy(Session& s, int32_t seekMs) {
  const int32_t from = s.paused ? s.pausedMs : currentTimeMs(s.player);
  const int32_t to = std::clamp(from + seekMs, 0, std::max(s.length, 0));
  if (s.paused) {
    s.pausedMs = to;
  } else {
    play(s.player, to);
  }
}

// Acts on what was typed: space, the arrow keys, + and -, and q.
void handleKeys(const std::string& typed, Session& s) {
  for (size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    int32_t seek = 0;
    if (c == 'q' || c == 'Q') {
      quitRequested = 1;
    } else if (c == ' ') {
      togglePause(s);
    } else if (c == '+' || c == '=') {
      s.volume = std::min(1.0f, s.volume + 0.1f);
      setVolume(s.player, s.volume);
    } else if (c == '-' || c == '_') {
      s.volume = std::max(0.0f, s.volume - 0.1f);
      setVolume(s.player, s.volume);
    } else if (c == '\033' && i + 2 < typed.size() && typed[i + 1] == '[') {
      if (typed[i + 2] == 'C') seek = 5000;
      if (typed[i + 2] == 'D') seek = -5000;
      i += 2;
    }
    if (seek != 0) seekBy(s, seek);
  }
}

// The status line: state, name, time, a progress bar, the levels and the volume.
void showStatus(Session& s, const std::string& name) {
  mainLevels(s.player, s.left, s.right);
  const int32_t now = s.paused ? s.pausedMs : currentTimeMs(s.player);
  const double fraction = s.length > 0 ? std::min(1.0, static_cast<double>(now) / s.length) : 1.0;
  const int filled = static_cast<int>(fraction * 24 + 0.5);
  std::printf("\r\033[K%s %s  %s / %s [%s%s] L[%s] R[%s] vol %d%%", s.paused ? "||" : "> ",
              name.c_str(), formatTime(now).c_str(), formatTime(s.length).c_str(),
              std::string(static_cast<size_t>(filled), '#').c_str(),
              std::string(static_cast<size_t>(24 - filled), '.').c_str(),
              levelBar(s.left, 8).c_str(), levelBar(s.right, 8).c_str(),
              static_cast<int>(s.volume * 100 + 0.5f));
  std::fflush(stdout);
}

// The module to play, opened on `device`: the file, standard input ("-") or, without a file,
// the demo song that comes with the program. `name` is what the display calls it.
std::unique_ptr<ModulePlayer> openForPlay(const std::string& input, SoundDevice* device,
                                          std::string& name) {
  std::string path = input;
  name = baseName(path);
  if (path == "-") {
    path = "/dev/stdin";
    name = "standard input";
  }
  return path.empty()
             ? openModuleBytes({qlt_demo_qlt, qlt_demo_qlt + qlt_demo_qlt_size}, "demo", device)
             : openModule(path, device, name);
}

}  // namespace

int runPlay(const PlayOptions& options) {
  auto device = std::make_unique<SoundDevice>();
  device->driver = options.driver;
  const QuitSignals quitSignals;
  std::string name;
  const auto player = openForPlay(options.input, device.get(), name);
  if (!player) return 1;
  if (!player->audio.deviceOpen) {
    std::fprintf(stderr, "qlt: cannot open the sound device: %s\n", player->audio.error.c_str());
    close(*player);
    return 1;
  }

  const bool display = ::isatty(STDOUT_FILENO) == 1;
  std::unique_ptr<KeyReader> keys;
  if (display) keys = std::make_unique<KeyReader>();

  const int64_t tailFrames =
      static_cast<int64_t>(options.tailSeconds * static_cast<double>(kOutputSampleRate) + 0.5);
  Session session{*player, lengthMs(*player)};
  play(*player, 0);

  while (!quitRequested) {
    const std::string typed = keys ? keys->read(100) : std::string();
    if (!keys) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    handleKeys(typed, session);
    if (!session.paused && framesPastTheEnd(*player, tailFrames) >= 0) {
      // What was rendered last still has to come out of the sound buffer (about 371 ms).
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      break;
    }
    if (display) showStatus(session, name);
  }
  keys.reset();
  if (display) std::printf("\r\033[K");
  stop(*player, 0);
  close(*player);
  return endStatus(0);
}

}  // namespace qlt::tool
