// qlt: inspect synthesizer music modules.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/commands.h"

namespace {

// Refuses NaN and the infinities, which the range checks let through (every comparison with NaN
// is false) and which no conversion to frames or milliseconds survives. Reads the text as the
// option itself will.
const CLI::Validator kFinite(
    [](std::string& text) {
      double value = 0;
      if (!CLI::detail::lexical_cast(text, value) || std::isfinite(value)) return std::string();
      return text + " is not a finite number";
    },
    "");

int run(int argc, char** argv) {
  CLI::App app{"qlt: inspect, render and play synthesizer music modules (.qlt files)", "qlt"};
  app.require_subcommand(1);
  app.fallthrough(false);

  std::string path;
  bool json = false;

  CLI::App* info = app.add_subcommand("info", "Show what a module holds and how long it plays");
  info->add_option("FILE", path, "the module")->required();
  info->add_flag("--json", json, "print JSON");

  CLI::App* events =
      app.add_subcommand("events", "List every sequencer step: number, tick, frame, message bytes");
  events->add_option("FILE", path, "the module")->required();
  events->add_flag("--json", json, "print JSON");

  qlt::tool::RenderOptions render;
  double renderStart = 0;
  double renderDuration = -1;
  int64_t renderSeed = -1;
  CLI::App* renderCommand =
      app.add_subcommand("render", "Render a module to a WAV or FLAC file, faster than real time");
  renderCommand->add_option("FILE", render.input, "the module")->required();
  renderCommand->add_option("-o,--output", render.output, "the file to write (.wav or .flac)")
      ->required();
  renderCommand->add_option("--start", renderStart, "start this many milliseconds in")
      ->check(kFinite)
      ->check(CLI::Range(0.0, 2147483647.0));
  renderCommand->add_option("--duration", renderDuration, "render this many seconds")
      ->check(kFinite)
      ->check(CLI::Range(0.0, 86400.0));
  renderCommand
      ->add_option("--tail", render.tailSeconds,
                   "after the song ends, stop after one second of silence or at most this many "
                   "seconds (default 30)")
      ->check(kFinite)
      ->check(CLI::Range(0.0, 3600.0));
  renderCommand->add_flag("--float", render.floatOutput,
                          "write the synthesizer's 32-bit float output (WAV only)");
  renderCommand->add_option("--seed", renderSeed, "fix the synthesizer's random seeds")
      ->check(CLI::Range(int64_t{0}, int64_t{4294967295}));

  qlt::tool::PlayOptions playOptions;
  CLI::App* playCommand =
      app.add_subcommand("play", "Play a module through the sound card, in the terminal");
  playCommand->add_option("FILE", playOptions.input,
                          "the module; - reads it from standard input (default: the demo song)");
  playCommand
      ->add_option("--tail", playOptions.tailSeconds,
                   "after the song ends, stop after one second of silence or at most "
                   "this many seconds (default 30)")
      ->check(kFinite)
      ->check(CLI::Range(0.0, 3600.0));
  playCommand->footer(
      "Keys: space pauses and resumes, left and right seek 5 s, + and - change the volume, "
      "q quits.");

  std::string buildInput, buildOutput;
  CLI::App* buildCommand =
      app.add_subcommand("build", "Make a module from its JSON form (see docs/module-json.md)");
  buildCommand->add_option("FILE", buildInput, "the JSON form")->required();
  buildCommand->add_option("-o,--output", buildOutput, "the module to write")->required();

  std::string dumpInput, dumpOutput;
  CLI::App* dumpCommand = app.add_subcommand("dump", "Write a module's JSON form");
  dumpCommand->add_option("FILE", dumpInput, "the module")->required();
  dumpCommand->add_option("-o,--output", dumpOutput,
                          "the JSON file to write (default: standard output)");

  qlt::tool::ImportOptions importOptions;
  CLI::App* importCommand = app.add_subcommand(
      "import", "Make a module from a Standard MIDI File (format 0 or 1) with a sound bank");
  importCommand->add_option("FILE", importOptions.input, "the MIDI file")->required();
  importCommand->add_option("-o,--output", importOptions.output, "the module to write")->required();
  importCommand->add_option("--bank", importOptions.bank,
                            "a sound bank in JSON: patches, the patch of each of the 128 General "
                            "MIDI programs and the percussion patch (default: the built-in bank)");
  importCommand->footer(
      "MIDI channel n becomes channel n - 1 and every tick is kept. Notes, program changes, "
      "pitch bends, controllers 1 to 7, tempo and time signatures are read; lyrics are sung by "
      "channel 16 on the notes of the melody they belong to. What the module cannot hold is "
      "dropped and counted on stderr.");

  const auto isCommand = [&app](const std::string& name) {
    return !app.get_subcommands([&name](const CLI::App* c) { return c->check_name(name); }).empty();
  };
  if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1])) {
    std::fprintf(stderr, "qlt: unknown command '%s'\n%s", argv[1], app.help().c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* failed = app.get_subcommands().empty() ? &app : app.get_subcommands().front();
    std::fprintf(stderr, "qlt: %s\n%s", e.what(),
                 failed == &app ? app.help().c_str() : failed->help("qlt").c_str());
    return 2;
  }

  if (info->parsed()) return qlt::tool::runInfo(path, json);
  if (events->parsed()) return qlt::tool::runEvents(path, json);
  if (renderCommand->parsed()) {
    render.startMs = static_cast<int32_t>(renderStart);
    if (renderDuration >= 0) render.durationSeconds = renderDuration;
    if (renderSeed >= 0) render.seed = static_cast<uint32_t>(renderSeed);
    return qlt::tool::runRender(render);
  }
  if (playCommand->parsed()) return qlt::tool::runPlay(playOptions);
  if (buildCommand->parsed()) return qlt::tool::runBuild(buildInput, buildOutput);
  if (dumpCommand->parsed()) return qlt::tool::runDump(dumpInput, dumpOutput);
  if (importCommand->parsed()) return qlt::tool::runImport(importOptions);
  return 2;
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
