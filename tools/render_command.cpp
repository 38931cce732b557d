#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "synth/constants.h"
#include "tools/commands.h"
#include "tools/module_file.h"
#include "tools/output_file.h"
#include "tools/progress.h"
#include "tools/song_end.h"

namespace qlt::tool {

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

bool endsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

// An unnamed file in the temporary folder ($TMPDIR, else /tmp), gone once closed. Returns its
// descriptor, or −1 with the reason.
int createSpool(std::string& reason) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = folder && *folder ? folder : "/tmp";
  int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = path + "/qlt-render-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) reason = std::string(std::strerror(errno)) + " (making a file in " + path + ")";
  return fd;
}

// Copies the whole of `from` to `output`.
bool copySpool(int from, Output& output, std::string& reason) {
  if (::lseek(from, 0, SEEK_SET) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (!output.write(chunk.data(), static_cast<size_t>(n), reason)) return false;
  }
}

// The sound file being rendered. A file target is written in place of a temporary file
// beside it, renamed over it at the end. A pipe, a device or standard output gets the file
// once it is complete, from an unnamed spool file: its header then holds the true length (a
// pipe cannot be rewound to write it), and a render that fails or is interrupted sends
// nothing.
class SoundOutput {
 public:
  ~SoundOutput() {
    if (file_) sf_close(file_);
    if (spool_ >= 0) ::close(spool_);
  }

  bool open(const OutputTarget& target, int format, std::string& reason) {
    target_ = target;
    int fd = -1;
    if (target.kind == OutputTarget::Kind::File) {
      if (!output_.open(target, reason)) return false;
      fd = output_.descriptor();
    } else {
      fd = spool_ = createSpool(reason);
      if (fd < 0) return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(kOutputSampleRate);
    info.channels = 2;
    info.format = format;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
      reason = sf_strerror(nullptr);
      return false;
    }
    return true;
  }

  bool writeShorts(const int16_t* frames, int64_t count) {
    return sf_writef_short(file_, frames, count) == count;
  }
  bool writeFloats(const float* frames, int64_t count) {
    return sf_writef_float(file_, frames, count) == count;
  }
  std::string error() const { return sf_strerror(file_); }

  bool commit(std::string& reason) {
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0) {
      reason = sf_error_number(status);
      return false;
    }
    if (spool_ >= 0 && (!output_.open(target_, reason) || !copySpool(spool_, output_, reason))) {
      return false;
    }
    return output_.commit(reason);
  }

 private:
  OutputTarget target_;
  Output output_;
  int spool_ = -1;
  SNDFILE* file_ = nullptr;
};

// Frames at the output rate, rounded to the nearest.
int64_t framesOf(double seconds) {
  return static_cast<int64_t>(seconds * static_cast<double>(kOutputSampleRate) + 0.5);
}

// The progress line: through the duration asked for, or through the song and then its tail.
void showProgress(Progress& progress, const ModulePlayer& player, const RenderOptions& options,
                  int64_t written, int64_t limit, int32_t length) {
  const int32_t now = currentTimeMs(player);
  if (limit >= 0) {
    progress.update(static_cast<double>(written) / limit,
                    formatTime(written * 1000 / kOutputSampleRate));
  } else if (player.playState.load() == PlayState::Playing) {
    progress.update(length > options.startMs
                        ? static_cast<double>(now - options.startMs) / (length - options.startMs)
                        : 1.0,
                    formatTime(now) + " / " + formatTime(length));
  } else {
    progress.update(1.0, "tail " + formatTime(now - length));
  }
}

// Renders from where the player stands into `out` until the duration asked for, the song's
// end (with its tail) or an interruption; `written` counts the frames written. Returns false
// when a write fails.
bool renderFrames(ModulePlayer& player, const RenderOptions& options, SoundOutput& out,
                  int64_t& written) {
  const int64_t limit = options.durationSeconds ? framesOf(*options.durationSeconds) : -1;
  const int64_t tailFrames = framesOf(options.tailSeconds);
  // Chunks of the size the feeder asks for at its usual rate (21 ms, a multiple of 8 frames).
  constexpr int32_t kChunk = 920;
  std::vector<float> floats(2 * kChunk);
  std::vector<int16_t> shorts(2 * kChunk);
  Progress progress;
  const int32_t length = lengthMs(player);
  bool ok = true;
  while (!interrupted) {
    int64_t n = kChunk;
    if (limit >= 0) n = std::min<int64_t>(n, limit - written);
    if (n <= 0) break;
    render(player, floats.data(), static_cast<int32_t>(n), false);
    int64_t keep = n;
    if (limit < 0) {
      const int64_t past = framesPastTheEnd(player, tailFrames);
      if (past >= 0) keep = n - std::min(past, n);
    }
    if (options.floatOutput) {
      ok = out.writeFloats(floats.data(), keep);
    } else {
      for (int64_t i = 0; i < 2 * keep; ++i) shorts[i] = convertSample(floats[i], 32768.0f);
      ok = out.writeShorts(shorts.data(), keep);
    }
    if (!ok) break;
    written += keep;
    if (keep < n) break;
    showProgress(progress, player, options, written, limit, length);
  }
  progress.finish();
  return ok;
}

}  // namespace

int runRender(const RenderOptions& options) {
  const bool flac = endsWith(options.output, ".flac");
  if (flac && options.floatOutput) {
    std::fprintf(stderr, "qlt: --float needs a WAV file: FLAC holds 16-bit samples\n");
    return 2;
  }
  OutputTarget target;
  std::string reason;
  if (!resolveOutputBesideInput(options.output, options.input, target, reason)) {
    printError(outputName(options.output), reason);
    return 1;
  }
  const auto player = openModule(options.input);
  if (!player) return 1;
  // A start beyond the song's end would render nothing of it: say so, with the length.
  if (options.startMs > lengthMs(*player)) {
    printError(options.input, "--start " + std::to_string(options.startMs) +
                                  " ms lies past the song's end at " +
                                  std::to_string(lengthMs(*player)) + " ms");
    return 1;
  }
  if (options.seed) Synth::fixSeeds(player->synth, *options.seed);

  const int format =
      flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
           : (SF_FORMAT_WAV | (options.floatOutput ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));
  SoundOutput out;
  if (!out.open(target, format, reason)) {
    printError(outputName(options.output), reason);
    return 1;
  }

  play(*player, options.startMs);
  int64_t written = 0;
  interrupted = 0;
  auto previous = std::signal(SIGINT, onInterrupt);
  auto previousTerm = std::signal(SIGTERM, onInterrupt);
  const bool ok = renderFrames(*player, options, out, written);
  std::signal(SIGINT, previous);
  std::signal(SIGTERM, previousTerm);
  const std::string name = outputName(options.output);
  if (!ok) {
    printError(name, out.error());
    return 1;
  }
  if (interrupted) {
    printError(name, "interrupted, nothing written");
    return 130;
  }
  if (!out.commit(reason)) {
    printError(name, reason);
    return 1;
  }
  // Beside a sound written to standard output, the summary goes to standard error.
  std::fprintf(isStandardOutput(target) ? stderr : stdout, "%s: %lld frames, %s\n", name.c_str(),
               static_cast<long long>(written),
               formatTime(written * 1000 / kOutputSampleRate).c_str());
  return 0;
}

}  // namespace qlt::tool
