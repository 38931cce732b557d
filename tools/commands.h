// The subcommands of the `qlt` tool. Each returns the process's exit status; whether what it
// wrote to standard output arrived is the caller's to check, once, at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qlt {
struct SoundDriver;
}

namespace qlt::tool {

// What is in each module and how long it plays: one module in detail, several as a table of
// one row each (with `json`, one JSON object per line). A module that fails is named on
// stderr and the others are still shown; the status is then 1. A failed write to standard
// output is reported here, with its reason.
int runInfo(const std::vector<std::string>& paths, bool json);

// Every sequencer step of a module from the start to the end of the song. A failed write to
// standard output is reported here, with its reason.
int runEvents(const std::string& path, bool json);

struct RenderOptions {
  std::string input;
  std::string output;
  int32_t startMs = 0;
  std::optional<double> durationSeconds;
  double tailSeconds = 30.0;
  bool floatOutput = false;
  std::optional<uint32_t> seed;
};

// Renders a module to a WAV or FLAC file.
int runRender(const RenderOptions& options);

struct PlayOptions {
  std::string input;  // "-": read the module from standard input; empty: the demo song
  double tailSeconds = 30.0;
  // The system side of the sound device, which the program chooses (the SDL driver); null
  // plays into the manual device, which nothing drains.
  const SoundDriver* driver = nullptr;
};

// Plays a module through the sound card, with a terminal display and keys.
int runPlay(const PlayOptions& options);

// Builds the module `output` from the JSON form in `input`.
int runBuild(const std::string& input, const std::string& output);

// Writes the JSON form of the module `input` to `output` ("" or "-": standard output).
// Every command's output is named as tools/output_file.h describes, and checked before any
// work is done.
int runDump(const std::string& input, const std::string& output);

struct ImportOptions {
  std::string input;   // the Standard MIDI File
  std::string output;  // the module to write
  std::string bank;    // a bank in JSON; empty: the built-in bank
};

// Makes a module from a Standard MIDI File; says on stderr what it left out.
int runImport(const ImportOptions& options);

}  // namespace qlt::tool
