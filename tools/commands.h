// The subcommands of the `qlt` tool. Each returns the process's exit status.
#pragma once

#include <string>

namespace qlt::tool {

// What is in a module and how long it plays.
int runInfo(const std::string& path, bool json);

// Every sequencer step of a module from the start to the end of the song.
int runEvents(const std::string& path, bool json);

}  // namespace qlt::tool
