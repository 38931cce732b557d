// Reading a module file for the command-line tool, with errors in the tool's own format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/module_player.h"

namespace qlt::tool {

// The most qlt reads of a MIDI file and of a JSON file (a song or a bank): far more than any
// song needs, and a bound on what an input that never ends (a device, a pipe) can cost.
inline constexpr uint64_t kMaxMidiFileSize = uint64_t{16} << 20;
inline constexpr uint64_t kMaxJsonFileSize = uint64_t{64} << 20;

// The path that names standard input, for every command that reads a file.
inline constexpr const char* kStandardInput = "-";

// The name of an input in messages: "standard input" for "-", else the path as given.
std::string inputName(const std::string& path);

// Reads the whole file at `path` ("-": standard input), which may hold at most `maxBytes`; `kind`
// names what it is in the reason when it holds more ("a MIDI file"). A larger regular file is
// refused without a byte read, a stream after `maxBytes` + 1. On failure returns false with a
// reason such as "No such file or directory".
bool readFile(const std::string& path, uint64_t maxBytes, const char* kind,
              std::vector<uint8_t>& bytes, std::string& reason);

// Reads the module at `path` ("-": standard input) as far as its fields reach
// (player/module_reader.h), then at most `maxAfter` bytes that follow it, for a caller that
// keeps them. On failure returns false with the reason; a file that ends early is read whole,
// for parse to say what it lacks. `fileSize`, when given, receives the size of a regular file
// in bytes, or the bytes read from a stream.
bool readModuleFile(const std::string& path, uint64_t maxAfter, std::vector<uint8_t>& bytes,
                    std::string& reason, uint64_t* fileSize = nullptr);

// Reads and opens the module at `path` ("-": standard input) in a new player, which plays
// through `device` when one is given and renders at `sampleRate` (a rate supportedSampleRate
// accepts; a device plays kOutputSampleRate only). On failure prints "qlt: NAME: reason" to
// stderr, NAME being `displayName` or else the input's name, and returns null. `fileSize` is
// as for readModuleFile.
std::unique_ptr<ModulePlayer> openModule(const std::string& path, SoundDevice* device = nullptr,
                                         const std::string& displayName = {},
                                         uint64_t* fileSize = nullptr,
                                         uint32_t sampleRate = kOutputSampleRate);

// Opens a module held in memory, as openModule does a file; `name` names it in errors.
std::unique_ptr<ModulePlayer> openModuleBytes(std::vector<uint8_t> bytes, const std::string& name,
                                              SoundDevice* device = nullptr,
                                              uint32_t sampleRate = kOutputSampleRate);

// Prints "qlt: PATH: reason" to stderr.
void printError(const std::string& path, const std::string& reason);

}  // namespace qlt::tool
