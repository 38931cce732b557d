// Reading a module file for the command-line tool, with errors in the tool's own format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/module_player.h"

namespace qlt::tool {

// Reads the whole file at `path`. On failure returns false with a reason such as
// "No such file or directory".
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);

// Reads and opens the module at `path` in a new player, which plays through `device` when one
// is given. On failure prints "qlt: NAME: reason" to stderr, NAME being `displayName` or else
// the path, and returns null.
std::unique_ptr<ModulePlayer> openModule(const std::string& path, SoundDevice* device = nullptr,
                                         const std::string& displayName = {});

// Opens a module held in memory, as openModule does a file; `name` names it in errors.
std::unique_ptr<ModulePlayer> openModuleBytes(std::vector<uint8_t> bytes, const std::string& name,
                                              SoundDevice* device = nullptr);

// Creates a new, empty file beside `path` (named `path`.part-XXXXXX, with the permissions a new
// file gets) for writing and renaming over `path` at the end. Returns its descriptor and its
// name in `temporary`, or −1 with the reason.
int createTemporaryBeside(const std::string& path, std::string& temporary, std::string& reason);

// Writes `bytes` to `path` through a temporary file beside it, renamed over `path` at the end,
// so that a failure leaves no half-written file. On failure returns false with the reason.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& reason);

// Prints "qlt: PATH: reason" to stderr.
void printError(const std::string& path, const std::string& reason);

}  // namespace qlt::tool
