#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "synth/constants.h"
#include "tools/commands.h"
#include "tools/demo_song.h"
#include "tools/module_file.h"
#include "tools/play_display.h"
#include "tools/song_end.h"
#include "tools/song_loop.h"

namespace qlt::tool {

namespace {

volatile std::sig_atomic_t quitRequested = 0;  // q was typed or a signal arrived
volatile std::sig_atomic_t quitSignal = 0;     // the signal that asked to quit, 0 for none
void onQuit(int number) {
  quitSignal = number;
  quitRequested = 1;
}

// While this lives, SIGINT, SIGTERM and SIGHUP (the terminal closed) end the play loop instead of
// the program, so that the terminal and the sound device are put back first. Made before the sound
// device opens: the sound library then sees a handler in place and leaves these signals alone. A
// signal that was ignored (a job started in the background by a shell) stays ignored.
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
  static constexpr int kCount = 3;
  static constexpr int kWatched[kCount] = {SIGINT, SIGTERM, SIGHUP};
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

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kPollMs = 50;        // how often keys are read and the display redrawn
constexpr int32_t kSeekMs = 5000;  // the arrow keys' step
constexpr int kVolumeStep = 10;    // the + and - keys' step, in percent
constexpr int kMaxVolumePercent = 100;
constexpr int kDefaultColumns = 80;  // when the terminal does not say its width
// What was rendered last still has to come out of the sound buffer (about 371 ms).
constexpr int kDrainMs = 400;

// The loudest sample of the output since the display last looked, per side. The sound
// device's callback is wrapped so that it sees what the player renders, without changing it.
struct OutputPeak {
  AudioCallback render = nullptr;
  void* context = nullptr;
  std::atomic<float> peak[2] = {};
};

// Raises `held` to `value` unless another thread has put a larger value there first.
void raisePeak(std::atomic<float>& held, float value) {
  float old = held.load(kRelaxed);
  while (value > old && !held.compare_exchange_weak(old, value, kRelaxed)) {
  }
}

// Runs on the feeder thread: renders as the player does, then notes the block's peak.
void measuredRender(void* context, float* buffer, int32_t frames) {
  auto& meter = *static_cast<OutputPeak*>(context);
  meter.render(meter.context, buffer, frames);
  float left = 0.0f, right = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    left = std::max(left, std::fabs(buffer[2 * i]));
    right = std::max(right, std::fabs(buffer[2 * i + 1]));
  }
  raisePeak(meter.peak[0], left);
  raisePeak(meter.peak[1], right);
}

// Puts `meter` between the player's sound output and its render. `meter` must outlive the
// player's output (close it first).
void measureOutput(ModulePlayer& player, OutputPeak& meter) {
  lock(player.audio);
  meter.render = player.audio.callback;
  meter.context = player.audio.context;
  if (meter.render) {
    player.audio.callback = measuredRender;
    player.audio.context = &meter;
  }
  unlock(player.audio);
}

// The lines of the display on the terminal, redrawn in place: the cursor goes back up to the
// first line and each line is written over.
class Screen {
 public:
  // The terminal's width, read each time so that a resized terminal is followed.
  static int columns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
  }

  void draw(const std::vector<std::string>& lines) {
    std::string out = up();
    for (size_t i = 0; i < lines.size(); ++i) {
      out += "\r\033[K" + lines[i];
      if (i + 1 < lines.size()) out += '\n';
    }
    if (static_cast<int>(lines.size()) < drawn_) out += "\033[J";  // lines left from before
    drawn_ = static_cast<int>(lines.size());
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }

  // Erases what was drawn and leaves the cursor where the display began.
  void clear() {
    if (drawn_ == 0) return;
    std::fputs((up() + "\r\033[J").c_str(), stdout);
    std::fflush(stdout);
    drawn_ = 0;
  }

 private:
  std::string up() const {
    return drawn_ > 1 ? "\033[" + std::to_string(drawn_ - 1) + "A" : std::string();
  }
  int drawn_ = 0;  // lines on the terminal now
};

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What holds for the whole list: the options, the volume the keys set, the terminal.
struct Listening {
  const PlayOptions& options;
  KeyReader* keys = nullptr;  // null without a terminal
  Screen* screen = nullptr;   // null without a terminal
  int volumePercent = kMaxVolumePercent;
  float gain = 1.0f;  // from --gain
  int64_t tailFrames = 0;
  int song = 1, songs = 1;
};

// What a playing song holds between keys: where it is and whether it repeats.
struct Session {
  ModulePlayer& player;
  int32_t length = 0;  // ms
  bool paused = false;
  int32_t pausedMs = 0;  // where play resumes after a pause
  SongLoop loop;
  float shownDb[2] = {kSilenceDb, kSilenceDb};  // the master meters' held peaks
  std::chrono::steady_clock::time_point metered = std::chrono::steady_clock::now();
};

enum class SongEnd { Finished, Next, Previous, Quit };

void applyVolume(ModulePlayer& player, const Listening& l) {
  setVolume(player, static_cast<float>(l.volumePercent) / kMaxVolumePercent * l.gain);
}

// Pause as the window does: a 1 ms fade, and later play from the paused position.
void togglePause(Session& s) {
  if (s.paused) {
    play(s.player, s.pausedMs);
    s.paused = false;
    s.loop.fading = false;  // the pass goes on from where it was paused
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
    s.loop.fading = false;
  }
}

// Acts on what was typed: space, the arrow keys, + and -, n, p and q. Returns true with `end`
// set when the song is to end.
bool handleKeys(const std::string& typed, Session& s, Listening& l, SongEnd& end) {
  for (size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c == 'q' || c == 'Q') {
      end = SongEnd::Quit;
      return true;
    }
    if (c == 'n' || c == 'N') {
      end = SongEnd::Next;
      return true;
    }
    if (c == 'p' || c == 'P') {
      end = SongEnd::Previous;
      return true;
    }
    if (c == ' ') {
      togglePause(s);
    } else if (c == '+' || c == '=') {
      l.volumePercent = std::min(kMaxVolumePercent, l.volumePercent + kVolumeStep);
      applyVolume(s.player, l);
    } else if (c == '-' || c == '_') {
      l.volumePercent = std::max(0, l.volumePercent - kVolumeStep);
      applyVolume(s.player, l);
    } else if (c == '\033' && i + 2 < typed.size() && typed[i + 1] == '[') {
      if (typed[i + 2] == 'C') seekBy(s, kSeekMs);
      if (typed[i + 2] == 'D') seekBy(s, -kSeekMs);
      i += 2;
    }
  }
  return false;
}

// The display's state now. The master meters hold the output's peak since the last look,
// falling off as play_display.h says; paused, they and the channels show nothing.
PlayView viewOf(Session& s, OutputPeak& meter, const Listening& l, const std::string& name) {
  PlayView view;
  view.name = name;
  view.song = l.song;
  view.songs = l.songs;
  view.paused = s.paused;
  view.looping = !lastPass(s.loop);
  view.positionMs = s.paused ? s.pausedMs : currentTimeMs(s.player);
  view.lengthMs = s.length;
  view.volumePercent = l.volumePercent;

  const int32_t endedAt = s.player.endedAtSample.load(kRelaxed);
  if (!s.paused && endedAt >= 0) {
    const auto since = static_cast<uint32_t>(s.player.playedSamples.load(kRelaxed)) -
                       static_cast<uint32_t>(endedAt);
    view.tailMs = static_cast<int32_t>(static_cast<int64_t>(since) * 1000 / kOutputSampleRate);
  }

  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - s.metered).count();
  s.metered = now;
  for (int side = 0; side < 2; ++side) {
    const float measured = amplitudeDb(meter.peak[side].exchange(0.0f, kRelaxed) * l.gain);
    s.shownDb[side] = s.paused ? kSilenceDb : fallOff(s.shownDb[side], measured, seconds);
    view.masterDb[side] = s.shownDb[side];
  }
  for (int c = 0; c < kChannelCount; ++c) {
    float left = 0.0f, right = 0.0f;
    channelLevel(s.player, c, left, right);
    view.channelDb[c] = amplitudeDb(std::max(left, right) * l.gain);
  }
  return view;
}

// Plays the open song from `startMs` until it ends, a key ends it, or a signal arrives.
SongEnd playSong(ModulePlayer& player, int32_t startMs, const std::string& name, Listening& l) {
  OutputPeak meter;
  measureOutput(player, meter);
  const SongLoop loop{l.options.loop ? -1 : 0, false};
  Session s{player,
            lengthMs(player),
            false,
            0,
            loop,
            {kSilenceDb, kSilenceDb},
            std::chrono::steady_clock::now()};
  applyVolume(player, l);
  play(player, startMs);

  SongEnd end = SongEnd::Quit;
  while (!quitRequested) {
    const std::string typed = l.keys ? l.keys->read(kPollMs) : std::string();
    if (!l.keys) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    if (handleKeys(typed, s, l, end)) break;
    if (!s.paused) {
      continueLoop(player, s.loop);
      if (lastPass(s.loop) && framesPastTheEnd(player, l.tailFrames) >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainMs));
        end = SongEnd::Finished;
        break;
      }
    }
    if (l.screen) l.screen->draw(playDisplay(viewOf(s, meter, l, name), Screen::columns() - 1));
  }
  if (l.screen) l.screen->clear();
  // The output stops calling through `meter` before it goes.
  stop(player, 0);
  close(player);
  return end;
}

// Standard input can be read once: the module it held is kept for a second visit (p).
struct StandardInput {
  std::vector<uint8_t> module;
  bool failed = false;  // it held no module; said once
};

// Opens the module to play on `device`: a file, standard input ("-") or, for "", the demo song
// that comes with the program. `name` is what the display calls it.
std::unique_ptr<ModulePlayer> openSong(const std::string& input, SoundDevice* device,
                                       std::string& name, StandardInput& standardInput) {
  if (input.empty()) {
    name = "demo song";
    return openModuleBytes({qlt_demo_qlt, qlt_demo_qlt + qlt_demo_qlt_size}, name, device);
  }
  if (input != kStandardInput) {
    name = baseName(input);
    return openModule(input, device);
  }
  name = "standard input";
  if (standardInput.failed) return nullptr;
  if (!standardInput.module.empty()) return openModuleBytes(standardInput.module, name, device);
  auto player = openModule(kStandardInput, device, name);
  if (player) {
    standardInput.module = player->image;
  } else {
    standardInput.failed = true;
  }
  return player;
}

}  // namespace

int runPlay(const PlayOptions& options) {
  auto device = std::make_unique<SoundDevice>();
  device->driver = options.driver;
  const QuitSignals quitSignals;
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) inputs.push_back("");  // the demo song

  const bool display = ::isatty(STDOUT_FILENO) == 1;
  std::unique_ptr<KeyReader> keys;
  if (display) keys = std::make_unique<KeyReader>();
  Screen screen;
  Listening listening{options, keys.get(), display ? &screen : nullptr};
  listening.volumePercent = std::clamp(options.volumePercent, 0, kMaxVolumePercent);
  listening.gain = static_cast<float>(std::pow(10.0, options.gainDb / 20.0));
  listening.tailFrames =
      static_cast<int64_t>(options.tailSeconds * static_cast<double>(kOutputSampleRate) + 0.5);
  listening.songs = static_cast<int>(inputs.size());

  StandardInput standardInput;
  bool failed = false;
  bool started = false;  // --start applies to the first song that opens
  int index = 0, step = 1;
  const int count = static_cast<int>(inputs.size());
  while (!quitRequested && index < count) {
    std::string name;
    const auto player =
        openSong(inputs[static_cast<size_t>(index)], device.get(), name, standardInput);
    if (!player) {
      // Its error is said; the list goes on in the direction it was going.
      failed = true;
      if (index + step < 0) step = 1;
      index += step;
      continue;
    }
    if (!player->audio.deviceOpen) {
      std::fprintf(stderr, "qlt: cannot open the sound device: %s\n", player->audio.error.c_str());
      close(*player);
      failed = true;
      break;  // the next songs would find no device either
    }
    int32_t startMs = 0;
    if (!started) {
      started = true;
      startMs = options.startMs;
      if (startMs > lengthMs(*player)) {
        // As render says it: a start beyond the song's end would play nothing of it.
        const std::string& input = inputs[static_cast<size_t>(index)];
        printError(input.empty() ? name : input, "--start " + std::to_string(startMs) +
                                                     " ms lies past the song's end at " +
                                                     std::to_string(lengthMs(*player)) + " ms");
        close(*player);
        failed = true;
        ++index;
        continue;
      }
    }
    listening.song = index + 1;
    const SongEnd end = playSong(*player, startMs, name, listening);
    if (end == SongEnd::Quit) break;
    if (end == SongEnd::Previous && index > 0) {
      step = -1;
      --index;
    } else if (end == SongEnd::Previous) {
      step = 1;  // p on the first song plays it again
    } else {
      step = 1;
      ++index;
    }
  }
  keys.reset();
  return endStatus(failed ? 1 : 0);
}

}  // namespace qlt::tool
