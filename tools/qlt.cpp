// qlt: inspect synthesizer music modules.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "audio/sdl_device.h"
#include "player/module_player.h"
#include "tools/commands.h"
#include "tools/help_format.h"

namespace {

// Refuses what is not a number, and NaN and the infinities, which the range checks let through
// (every comparison with NaN is false) and which no conversion to frames or milliseconds
// survives. Reads the text as the option itself will.
const CLI::Validator kFinite(
    [](std::string& text) {
      double value = 0;
      if (!CLI::detail::lexical_cast(text, value)) return text + " is not a number";
      if (std::isfinite(value)) return std::string();
      return text + " is not a finite number";
    },
    "");

// A bound as a user writes it: 20, -60, 0.5.
std::string boundText(double bound) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", bound);
  return text;
}

// Accepts a number from `low` to `high`, and names the bounds as a user writes them ("0 is not
// between 1 and 1000000"), followed by `unit` when there is one.
CLI::Validator between(double low, double high, const std::string& unit = {}) {
  return CLI::Validator(
      [=](std::string& text) {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value)) return text + " is not a number";
        if (value >= low && value <= high) return std::string();
        return text + " is not between " + boundText(low) + " and " + boundText(high) +
               (unit.empty() ? "" : " " + unit);
      },
      "");
}

// What the command line says: each command's options, and the command that was given.
struct Arguments {
  std::vector<std::string> infoPaths;
  std::string path;  // events
  bool json = false;
  CLI::App* info = nullptr;
  CLI::App* events = nullptr;

  qlt::tool::RenderOptions render;
  double renderStart = 0;      // ms
  double renderDuration = -1;  // seconds; negative: to the end
  int64_t renderSeed = -1;     // negative: the synthesizer's own seeds
  uint32_t renderRate = 0;     // Hz; 0: the format's own
  CLI::App* renderCommand = nullptr;

  qlt::tool::PlayOptions play;
  CLI::App* playCommand = nullptr;

  std::string buildInput, buildOutput;
  CLI::App* buildCommand = nullptr;
  std::string dumpInput, dumpOutput;
  CLI::App* dumpCommand = nullptr;

  qlt::tool::ImportOptions importOptions;
  CLI::App* importCommand = nullptr;
};

void addInspectCommands(CLI::App& app, Arguments& a) {
  a.info = app.add_subcommand("info", "Show what modules hold and how long they play");
  a.info->add_option("FILE", a.infoPaths, "the modules; - reads one from standard input")
      ->type_name("")
      ->required();
  a.info->add_flag("--json", a.json, "print JSON: one object, or one line per FILE");
  a.info->footer(
      "One file is shown in full: its layout, tempo, time signature, the programs and "
      "patches of each channel, its speech texts and its size. Several files make a table "
      "of one row each; one that cannot be read is named on stderr and the status is 1.\n"
      "\n"
      "Examples:\n"
      "  qlt info song.qlt\n"
      "  qlt info *.qlt --json\n"
      "  qlt dump song.qlt | qlt build - -o - | qlt info -");

  a.events = app.add_subcommand("events", "List every sequencer step of a module, with its bytes");
  a.events->add_option("FILE", a.path, "the module; - reads it from standard input")
      ->type_name("")
      ->required();
  a.events->add_flag("--json", a.json, "print a JSON array of the steps");
  a.events->footer("Example:\n  qlt events song.qlt --json");
}

void addRenderCommand(CLI::App& app, Arguments& a) {
  CLI::App* command =
      app.add_subcommand("render", "Render modules to sound files, faster than real time");
  a.renderCommand = command;
  // Type names instead of CLI11's raw ones; the ranges are in the descriptions.
  command->add_option("FILE", a.render.inputs, "the modules; - reads one from standard input")
      ->type_name("")
      ->required();
  command->add_option("-o,--output", a.render.output, "the file to write; - standard output")
      ->type_name("OUT");
  command->add_option("-O,--output-dir", a.render.outputFolder, "write DIR/NAME.EXT per FILE")
      ->type_name("DIR");
  command->add_option("--format", a.render.format, "wav flac ogg opus mp3 raw (default: OUT's)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"wav", "flac", "ogg", "opus", "mp3", "raw"}).description(""));
  command->add_option("--bits", a.render.bits, "16 (default), 24 or 32f: WAV, FLAC, raw")
      ->type_name("BITS")
      ->check(CLI::IsMember({"16", "24", "32f"}).description(""));
  command->add_flag("--float", a.render.floatOutput, "the same as --bits 32f");
  command->add_option("--start", a.renderStart, "start this many milliseconds in")
      ->type_name("MS")
      ->check(kFinite)
      ->check(between(0, 2147483647));
  command->add_option("--duration", a.renderDuration, "render this many seconds, at most 86400")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(between(0, 86400));
  command->add_option("--tail", a.render.tailSeconds, "longest tail after the end (default 30)")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(between(0, 3600));
  command->add_option("--seed", a.renderSeed, "fix the random seeds, 0 to 4294967295")
      ->type_name("N")
      ->check(between(0, 4294967295.0));
  command->add_option("--loops", a.render.loops, "play the song N times (default 1)")
      ->type_name("N")
      ->check(between(1, 1000000));
  command->add_option("--gain", a.render.gainDb, "change the level, -60 to +20 dB")
      ->type_name("DB")
      ->check(kFinite)
      ->check(between(-60, 20, "dB"));
  command->add_flag("--normalize", a.render.normalize, "bring the peak to -1 dBFS (two passes)");
  // The rates the player renders at, named as a user would write them.
  const CLI::Validator supportedRate(
      [](std::string& text) {
        uint32_t rate = 0;
        if (CLI::detail::lexical_cast(text, rate) && qlt::supportedSampleRate(rate)) {
          return std::string();
        }
        return text + " Hz is not a rate qlt renders at: whole hundreds of hertz from " +
               std::to_string(qlt::kMinSampleRate) + " to " + std::to_string(qlt::kMaxSampleRate);
      },
      "");
  command
      ->add_option("--samplerate", a.renderRate, "render at this rate (default 44100, Opus 48000)")
      ->type_name("HZ")
      ->check(supportedRate);
  command->footer(
      "The format follows OUT's extension (.wav .flac .ogg .opus .mp3 .raw) unless "
      "--format names it; -o - writes WAV, or raw with --format raw. Raw is little-endian "
      "stereo: s16le, s24le or f32le. Opus is rendered at 48000 Hz, the others at 44100 Hz "
      "unless --samplerate says otherwise. The song ends after one second of silence past its "
      "end. With --loops, each pass but the last fades out over 2 s and the song starts again. "
      "DIR must exist; a failing FILE is reported and the others rendered.\n"
      "\n"
      "Examples:\n"
      "  qlt render song.qlt -o song.flac --bits 24\n"
      "  qlt render a.qlt b.qlt -O out --format ogg --normalize\n"
      "  qlt render song.qlt -o - --format raw | sox -t raw -r 44100 -e signed \\\n"
      "      -b 16 -c 2 - song.wav");
}

void addPlayCommand(CLI::App& app, Arguments& a) {
  CLI::App* command =
      app.add_subcommand("play", "Play modules through the sound card, in the terminal");
  a.playCommand = command;
  // The ranges are checked, but said in the descriptions rather than as raw annotations.
  command
      ->add_option("FILE", a.play.inputs,
                   "the modules, played in turn; - reads one from standard input (default: "
                   "the demo song)")
      ->type_name("");
  command
      ->add_option("--tail", a.play.tailSeconds,
                   "after a song ends, stop after one second of silence or at most this "
                   "many seconds (0 to 3600, default 30)")
      ->type_name("SECONDS")
      ->check(kFinite)
      ->check(between(0, 3600));
  command->add_flag("--loop", a.play.loop,
                    "play each song again and again, with a 2 s fade between passes, until "
                    "n, p or q");
  command->add_option("--gain", a.play.gainDb, "multiply the output by this many dB (-60 to 20)")
      ->type_name("DB")
      ->check(kFinite)
      ->check(between(-60, 20, "dB"));
  command
      ->add_option("--volume", a.play.volumePercent,
                   "the volume to start at (0 to 100, default 100)")
      ->type_name("PERCENT")
      ->check(between(0, 100));
  command->add_option("--start", a.play.startMs, "start the first song this many milliseconds in")
      ->type_name("MS")
      ->check(between(0, 2147483647));
  command->footer(
      "Keys: space pauses and resumes, left and right seek 5 s, + and - change the volume by "
      "10%, n and p go to the next and the previous song, q quits.\n"
      "\n"
      "Example:\n"
      "  qlt play intro.qlt song.qlt --loop --volume 60");
}

void addJsonCommands(CLI::App& app, Arguments& a) {
  a.buildCommand = app.add_subcommand("build", "Make a module from its JSON form");
  a.buildCommand->add_option("FILE", a.buildInput, "the JSON form; - reads it from standard input")
      ->type_name("")
      ->required();
  a.buildCommand->add_option("-o,--output", a.buildOutput, "the module to write; - standard output")
      ->type_name("OUT")
      ->required();
  a.buildCommand->footer(
      "The JSON form is described in docs/module-json.md.\n\nExample:\n  qlt build song.json -o "
      "song.qlt");

  a.dumpCommand = app.add_subcommand("dump", "Write a module's JSON form");
  a.dumpCommand->add_option("FILE", a.dumpInput, "the module; - reads it from standard input")
      ->type_name("")
      ->required();
  a.dumpCommand
      ->add_option("-o,--output", a.dumpOutput,
                   "the JSON file to write; - or none: standard output")
      ->type_name("OUT");
  a.dumpCommand->footer("Example:\n  qlt dump song.qlt -o song.json");
}

void addImportCommand(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand("import", "Make a module from a Standard MIDI File");
  a.importCommand = command;
  command
      ->add_option("FILE", a.importOptions.input, "the MIDI file; - reads it from standard input")
      ->type_name("")
      ->required();
  command
      ->add_option("-o,--output", a.importOptions.output, "the module to write; - standard output")
      ->type_name("OUT")
      ->required();
  command
      ->add_option("--bank", a.importOptions.bank,
                   "a sound bank in JSON: patches, the patch of each of the 128 General "
                   "MIDI programs and the percussion patch (default: the built-in bank)")
      ->type_name("BANK");
  command->footer(
      "Reads MIDI files of format 0 or 1. "
      "MIDI channel n becomes channel n - 1 and every tick is kept. Notes, program changes, "
      "pitch bends, controllers 1 to 7, tempo and time signatures are read; lyrics are sung by "
      "channel 16 on the notes of the melody they belong to. What the module cannot hold is "
      "dropped and counted on stderr.\n"
      "\n"
      "Example:\n"
      "  qlt import song.mid -o song.qlt --bank my-bank.json");
}

// The line that follows a usage error, pointing at the help of the command that was given.
void printHelpHint(const CLI::App& app, const CLI::App* command) {
  if (command == &app) {
    std::fputs("Run 'qlt --help' for more.\n", stderr);
  } else {
    std::fprintf(stderr, "Run 'qlt %s --help' for more.\n", command->get_name().c_str());
  }
}

// Parses the command line into `app`'s options. Returns -1 when a command is to run, or else
// the exit status: 0 after help or the version, 2 after a usage error (one line naming it on
// stderr, and one pointing at the help).
int parse(CLI::App& app, int argc, char** argv) {
  const auto isCommand = [&app](const std::string& name) {
    return !app.get_subcommands([&name](const CLI::App* c) { return c->check_name(name); }).empty();
  };
  if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
    std::fprintf(stderr, "qlt: unknown command '%s'\n", argv[1]);
    printHelpHint(app, &app);
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* failed = app.get_subcommands().empty() ? &app : app.get_subcommands().front();
    std::fprintf(stderr, "qlt: %s\n", e.what());
    printHelpHint(app, failed);
    return 2;
  }
  return -1;
}

// A usage error found after parsing: `message` on one line, then the hint at `command`'s help.
int usageError(const CLI::App* command, const char* message) {
  std::fprintf(stderr, "qlt: %s\n", message);
  std::fprintf(stderr, "Run 'qlt %s --help' for more.\n", command->get_name().c_str());
  return 2;
}

// Standard input holds one file: a command line that names it twice is a usage error, before
// anything is read.
bool readsStandardInputTwice(const std::vector<std::string>& inputs) {
  return std::count(inputs.begin(), inputs.end(), std::string("-")) > 1;
}
constexpr const char* kStandardInputTwice = "- (standard input) can be read only once";

// Runs the command the command line named.
int runCommand(Arguments& a) {
  if (a.info->parsed()) {
    if (readsStandardInputTwice(a.infoPaths)) return usageError(a.info, kStandardInputTwice);
    return qlt::tool::runInfo(a.infoPaths, a.json);
  }
  if (a.events->parsed()) return qlt::tool::runEvents(a.path, a.json);
  if (a.renderCommand->parsed()) {
    a.render.startMs = static_cast<int32_t>(a.renderStart);
    if (a.renderDuration >= 0) a.render.durationSeconds = a.renderDuration;
    if (a.renderSeed >= 0) a.render.seed = static_cast<uint32_t>(a.renderSeed);
    if (a.renderRate > 0) a.render.sampleRate = a.renderRate;
    return qlt::tool::runRender(a.render);
  }
  if (a.playCommand->parsed()) {
    a.play.driver = &qlt::sdlDriver();
    return qlt::tool::runPlay(a.play);
  }
  if (a.buildCommand->parsed()) return qlt::tool::runBuild(a.buildInput, a.buildOutput);
  if (a.dumpCommand->parsed()) return qlt::tool::runDump(a.dumpInput, a.dumpOutput);
  if (a.importCommand->parsed()) {
    if (readsStandardInputTwice({a.importOptions.input, a.importOptions.bank})) {
      return usageError(a.importCommand, kStandardInputTwice);
    }
    return qlt::tool::runImport(a.importOptions);
  }
  return 2;
}

int run(int argc, char** argv) {
  CLI::App app{"qlt: inspect, render and play synthesizer music modules (.qlt files)", "qlt"};
  // Set first: every command takes the layout from the app when it is added.
  app.formatter(std::make_shared<qlt::tool::HelpFormatter>());
  app.require_subcommand(1);
  app.fallthrough(false);
  // The version is the project's, as the build states it.
  app.set_version_flag("--version", std::string("qlt ") + QLT_VERSION);
  Arguments arguments;
  addInspectCommands(app, arguments);
  addRenderCommand(app, arguments);
  addPlayCommand(app, arguments);
  addJsonCommands(app, arguments);
  addImportCommand(app, arguments);
  const int status = parse(app, argc, argv);
  return status >= 0 ? status : runCommand(arguments);
}

// Whether everything written to standard output arrived; when not (a full disk, a device that
// fails), says why. A write that failed earlier leaves its data in the buffer, so the flush
// fails again and gives the reason.
bool standardOutputArrived() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "qlt: standard output: %s\n", errno ? std::strerror(errno) : "write error");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A command that runs out of memory on a huge input ends with a message, not an abort.
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qlt: %s\n", e.what());
  }
  if (!standardOutputArrived() && status == 0) status = 1;
  return status;
}
