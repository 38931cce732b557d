#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "synth/synth.h"
#include "tools/commands.h"
#include "tools/module_file.h"
#include "tools/output_file.h"
#include "tools/progress.h"
#include "tools/song_end.h"
#include "tools/song_loop.h"
#include "tools/sound_file.h"
#include "tools/sound_format.h"

namespace qlt::tool {

namespace {

constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;
constexpr int kSignalStatusBase = 128;  // a command ended by signal n exits with 128 + n

// --normalize brings the loudest sample to this level, in dB below full scale.
constexpr double kNormalizedPeakDb = -1.0;
// A song whose peak stays below half a 16-bit step (about -96 dBFS) holds nothing but the
// synthesizer's residue: --normalize counts it as silent and leaves it as it is, rather than
// raise that residue by 90 dB and more.
constexpr float kSilentPeak = 0.5f / 32768.0f;

// Chunks of the size the feeder asks for at its usual rate (21 ms, a multiple of 8 frames).
constexpr int32_t kChunk = 920;

// The signal that interrupted the render, 0 while none has.
volatile std::sig_atomic_t interruptSignal = 0;
void onInterrupt(int number) { interruptSignal = number; }

// While it lives, SIGINT, SIGTERM and SIGHUP end the render at the next chunk, after which
// nothing is written and no temporary file is left. A signal the caller has set to be ignored
// (as nohup does with SIGHUP) stays ignored.
class InterruptHandlers {
 public:
  InterruptHandlers() {
    interruptSignal = 0;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      previous_[i] = std::signal(kSignals[i], onInterrupt);
      if (previous_[i] == SIG_IGN) std::signal(kSignals[i], SIG_IGN);
    }
  }
  ~InterruptHandlers() {
    for (size_t i = 0; i < kSignals.size(); ++i) std::signal(kSignals[i], previous_[i]);
  }
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  std::array<void (*)(int), 3> previous_{};
};

// A usage error: one line naming it and one pointing at the help.
int usageError(const std::string& text) {
  std::fprintf(stderr, "qlt: %s\nRun 'qlt render --help' for more.\n", text.c_str());
  return kUsageStatus;
}

// Frames at the player's rate, rounded to the nearest.
int64_t framesOf(double seconds, const ModulePlayer& player) {
  return static_cast<int64_t>(seconds * static_cast<double>(player.sampleRate) + 0.5);
}

// The factor of a gain in dB: exactly 1 for 0 dB, so that the samples are not touched.
float gainFactor(double db) {
  constexpr double kDbPerDecade = 20.0;
  return db == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, db / kDbPerDecade));
}

// One module and where its sound goes.
struct RenderJob {
  std::string input;
  std::string output;  // as the user will read it in messages
  OutputTarget target;
};

// The name of the output made for `input` in `folder`: the input's file name with its last
// extension replaced (song.qlt -> FOLDER/song.EXT). "" when the input has no name to give.
std::string outputInFolder(const std::string& folder, const std::string& input,
                           const char* extension) {
  const size_t slash = input.find_last_of('/');
  std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  if (stem.empty() || stem == "." || stem == "..") return {};
  const bool slashed = !folder.empty() && folder.back() == '/';
  return folder + (slashed ? "" : "/") + stem + "." + extension;
}

// Names the output of each input in the -O folder, or returns a usage error's text.
bool planFolderJobs(const RenderOptions& options, const SoundFormat& format,
                    std::vector<RenderJob>& jobs, std::string& problem) {
  std::map<std::string, std::string> inputOf;  // output -> the input that gives it
  for (const std::string& input : options.inputs) {
    if (input == "-") {
      problem =
          "-O names each output after its input, and standard input has no name to give: use "
          "-o for it";
      return false;
    }
    const std::string output =
        outputInFolder(options.outputFolder, input, extensionOf(format.container));
    if (output.empty()) {
      problem = "-O names each output after its input, and " + input +
                " has no name to give: use -o for it";
      return false;
    }
    const auto [place, fresh] = inputOf.emplace(output, input);
    if (!fresh) {
      problem = place->second + " and " + input + " would both be written to " + output;
      return false;
    }
    jobs.push_back({input, output, {}});
  }
  return true;
}

// The progress line: through the duration asked for, or through the song and then its tail.
void showProgress(Progress& progress, const ModulePlayer& player, const RenderOptions& options,
                  int64_t written, int64_t limit, int32_t length, const std::string& prefix) {
  const int32_t now = currentTimeMs(player);
  if (limit >= 0) {
    progress.update(static_cast<double>(written) / static_cast<double>(limit),
                    prefix + formatTime(written * 1000 / player.sampleRate));
  } else if (player.playState.load() == PlayState::Playing) {
    const int32_t start = options.startMs;
    progress.update(length > start ? static_cast<double>(now - start) / (length - start) : 1.0,
                    prefix + formatTime(now) + " / " + formatTime(length));
  } else {
    progress.update(1.0, prefix + "tail " + formatTime(now - length));
  }
}

// On a pass that is not the last, the most frames to render before the pass's next turn (the
// sequencer's next step, which may end the song, or the end of the fade), so that each turn
// falls on a chunk's edge: every pass but the last then lasts exactly the song from the start
// to its last step, and the fade.
int64_t framesToNextTurn(const ModulePlayer& player, const SongLoop& loop, int64_t fadeLeft) {
  if (loop.fading) return fadeLeft;
  if (player.playState.load() == PlayState::Playing && player.samplesToNextEvent > 0) {
    return player.samplesToNextEvent;
  }
  return kChunk;
}

struct PassResult {
  int64_t frames = 0;  // frames rendered (and written, when there is an output)
  float peak = 0.0f;   // the largest magnitude among them, after the gain
};

// Renders the song from options.startMs, with its passes and fades, until the duration asked
// for, the end of the last pass (with its tail) or an interruption; each frame × `gain` goes
// to `out` when there is one. Returns false when a write fails.
bool renderPass(ModulePlayer& player, const RenderOptions& options, float gain, SoundOutput* out,
                const std::string& label, PassResult& result) {
  const int64_t limit = options.durationSeconds ? framesOf(*options.durationSeconds, player) : -1;
  const int64_t tailFrames = framesOf(options.tailSeconds, player);
  constexpr double kMsPerSecond = 1000.0;
  const int64_t fadeFrames = framesOf(kLoopFadeMs / kMsPerSecond, player);
  std::vector<float> floats(2 * kChunk);
  Progress progress;
  const int32_t length = lengthMs(player);
  play(player, options.startMs);
  SongLoop loop;
  loop.passesLeft = options.loops - 1;
  int64_t pass = 1;
  int64_t faded = 0;  // frames of the current fade rendered
  result = PassResult{};
  while (!interruptSignal) {
    // The fade is over at its length even when the float ramp has not quite reached 0.
    if (loop.fading && faded >= fadeFrames) stop(player, 0);
    if (continueLoop(player, loop)) ++pass;
    if (!loop.fading) faded = 0;
    int64_t n = kChunk;
    if (limit >= 0) n = std::min(n, limit - result.frames);
    if (n <= 0) break;
    if (!lastPass(loop)) n = std::min(n, framesToNextTurn(player, loop, fadeFrames - faded));
    render(player, floats.data(), static_cast<int32_t>(n), false);
    int64_t keep = n;
    if (limit < 0 && lastPass(loop)) {
      const int64_t past = framesPastTheEnd(player, tailFrames);
      if (past >= 0) keep = n - std::min(past, n);
    }
    const size_t samples = static_cast<size_t>(2 * keep);
    if (gain != 1.0f) {
      for (size_t i = 0; i < samples; ++i) floats[i] *= gain;
    }
    for (size_t i = 0; i < samples; ++i) result.peak = std::max(result.peak, std::fabs(floats[i]));
    if (out && !out->write(floats.data(), keep)) {
      progress.finish();
      return false;
    }
    result.frames += keep;
    if (keep < n) break;
    if (loop.fading) faded += n;
    const std::string passLabel = options.loops > 1 ? "pass " + std::to_string(pass) + "/" +
                                                          std::to_string(options.loops) + " "
                                                    : std::string();
    showProgress(progress, player, options, result.frames, limit, length, label + passLabel);
  }
  progress.finish();
  return true;
}

// The status of a command that a signal interrupted, after saying so.
int interruptedStatus(const std::string& output) {
  printError(output, "interrupted, nothing written");
  return kSignalStatusBase + interruptSignal;
}

// Renders one job. Returns 0, 1 when it failed (said on stderr), or 128 + the signal that
// interrupted it.
int renderJob(const RenderJob& job, const RenderOptions& options, const SoundFormat& format,
              const std::string& label) {
  const auto player = openModule(job.input, nullptr, {}, nullptr, format.sampleRate);
  if (!player) return kFailureStatus;
  // A start beyond the song's end would render nothing of it: say so, with the length.
  if (options.startMs > lengthMs(*player)) {
    printError(inputName(job.input), "--start " + std::to_string(options.startMs) +
                                         " ms lies past the song's end at " +
                                         std::to_string(lengthMs(*player)) + " ms");
    return kFailureStatus;
  }
  // Two passes must render the same sound: without a seed from the user, one drawn from the
  // synthesizer's own source serves both.
  std::optional<uint32_t> seed = options.seed;
  if (options.normalize && !seed) seed = nextSeed(player->synth);
  if (seed) Synth::fixSeeds(player->synth, *seed);

  SoundOutput out;
  std::string reason;
  if (!out.open(job.target, format, format.sampleRate, reason)) {
    printError(job.output, reason);
    return kFailureStatus;
  }
  float gain = gainFactor(options.gainDb);
  PassResult result;
  if (options.normalize) {
    renderPass(*player, options, 1.0f, nullptr, label + "measuring ", result);
    if (interruptSignal) return interruptedStatus(job.output);
    if (result.peak >= kSilentPeak) {
      constexpr double kDbPerDecade = 20.0;
      gain = static_cast<float>(std::pow(10.0, kNormalizedPeakDb / kDbPerDecade) / result.peak);
    } else {
      std::fprintf(stderr, "qlt: %s: note: the song is silent; --normalize leaves it as it is\n",
                   inputName(job.input).c_str());
    }
  }
  if (!renderPass(*player, options, gain, &out, label, result)) {
    printError(job.output, out.error());
    return kFailureStatus;
  }
  if (interruptSignal) return interruptedStatus(job.output);
  if (!out.commit(reason)) {
    printError(job.output, reason);
    return kFailureStatus;
  }
  // Beside a sound written to standard output, the summary goes to standard error.
  std::fprintf(isStandardOutput(job.target) ? stderr : stdout, "%s: %lld frames, %s\n",
               job.output.c_str(), static_cast<long long>(result.frames),
               formatTime(result.frames * 1000 / format.sampleRate).c_str());
  return 0;
}

}  // namespace

int runRender(const RenderOptions& options) {
  if (options.inputs.empty()) return usageError("FILE is required");
  if (options.output.empty() == options.outputFolder.empty()) {
    return usageError(options.output.empty()
                          ? "name the output: -o FILE, or -O DIR for one output per input"
                          : "-o and -O exclude each other");
  }
  if (options.normalize && options.gainDb != 0.0) {
    return usageError("--gain and --normalize exclude each other: --normalize sets the level");
  }
  if (!options.output.empty() && options.inputs.size() > 1) {
    return usageError("-o names one output, for one input; give -O DIR for " +
                      std::to_string(options.inputs.size()) + " inputs");
  }
  // Every output is resolved before the first render, so that one that cannot be written (a
  // directory, a folder that is missing or read-only, the input itself) fails at once rather
  // than after minutes of work. One output is named before the format its name asks for.
  std::vector<RenderJob> jobs;
  std::string reason;
  if (!options.output.empty()) {
    RenderJob job{options.inputs.front(), outputName(options.output), {}};
    if (!resolveOutputBesideInput(options.output, job.input, job.target, reason)) {
      printError(job.output, reason);
      return kFailureStatus;
    }
    jobs.push_back(job);
  }
  SoundFormatRequest request;
  request.output = options.output;
  request.stream = !jobs.empty() && jobs.front().target.kind != OutputTarget::Kind::File;
  request.format = options.format;
  request.bits = options.bits;
  request.floatOutput = options.floatOutput;
  request.sampleRate = options.sampleRate;
  SoundFormat format;
  std::string problem;
  if (!chooseSoundFormat(request, format, problem) ||
      (jobs.empty() && !planFolderJobs(options, format, jobs, problem))) {
    return usageError(problem);
  }
  const std::string where = options.output.empty() ? options.outputFolder : options.output;
  if (!canWrite(format, format.sampleRate)) {
    printError(outputName(where),
               std::string("this libsndfile cannot write ") + nameOf(format.container));
    return kFailureStatus;
  }
  if (!options.outputFolder.empty() && !checkOutputFolder(options.outputFolder, reason)) {
    printError(options.outputFolder, reason);
    return kFailureStatus;
  }
  int status = 0;
  std::vector<bool> ready(jobs.size(), true);
  if (options.output.empty()) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      ready[i] = resolveOutputBesideInput(jobs[i].output, jobs[i].input, jobs[i].target, reason);
      if (!ready[i]) {
        printError(jobs[i].output, reason);
        status = kFailureStatus;
      }
    }
  }
  InterruptHandlers handlers;
  for (size_t i = 0; i < jobs.size() && !interruptSignal; ++i) {
    if (!ready[i]) continue;
    // With several inputs, the progress line says which one it is at.
    std::string label;
    if (jobs.size() > 1) {
      label.append("(").append(std::to_string(i + 1)).append("/");
      label.append(std::to_string(jobs.size())).append(") ");
      label.append(inputName(jobs[i].input)).append(" ");
    }
    const int jobStatus = renderJob(jobs[i], options, format, label);
    if (jobStatus > kSignalStatusBase) return jobStatus;
    if (jobStatus != 0) status = jobStatus;
  }
  return interruptSignal ? kSignalStatusBase + interruptSignal : status;
}

}  // namespace qlt::tool
