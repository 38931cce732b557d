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
  std::vector<std::string> inputs;  // the modules; "-" reads one from standard input
  std::string output;               // -o: the one output ("-": standard output); "" with -O
  std::string outputFolder;         // -O: an existing folder, one output per input named after it
  std::string format;               // wav flac ogg opus mp3 raw; "": from the output's extension
  std::string bits;                 // 16 24 32f; "": 16
  int32_t startMs = 0;
  std::optional<double> durationSeconds;
  double tailSeconds = 30.0;
  bool floatOutput = false;  // the same as bits "32f"
  std::optional<uint32_t> seed;
  int64_t loops = 1;       // passes of the song, >= 1 (tools/song_loop.h)
  double gainDb = 0.0;     // applied before conversion; 0 leaves every sample as it is
  bool normalize = false;  // two passes; the second scaled to a peak of -1 dBFS
  // Hz, one that supportedSampleRate accepts; none: 44100, or 48000 for Opus
  std::optional<uint32_t> sampleRate;
};

// Renders modules to sound files: WAV, FLAC, Ogg Vorbis, Opus, MP3 or raw PCM.
int runRender(const RenderOptions& options);

struct PlayOptions {
  // The modules to play in turn: "-" reads one from standard input; none: the demo song.
  std::vector<std::string> inputs;
  double tailSeconds = 30.0;
  bool loop = false;        // repeat each song (tools/song_loop.h) until n, p or q
  double gainDb = 0.0;      // multiplies the output by 10^(gainDb / 20)
  int volumePercent = 100;  // the volume at the start, 0 … 100; the + and - keys step it
  int32_t startMs = 0;      // where the first song starts
  // The system side of the sound device, which the program chooses (the SDL driver); null
  // plays into the manual device, which nothing drains.
  const SoundDriver* driver = nullptr;
};

// Plays modules one after another through the sound card, with a terminal display and keys.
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
