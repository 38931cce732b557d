// Reading a module from a file or a stream: as many bytes as the module's own fields make part
// of it, and no more. A device or a pipe that never ends (/dev/zero, a module followed by
// other data) costs no more than the module it begins with, and a file is refused as soon as
// its fields say it cannot be a module.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qlt {

// Offsets in a module are 32-bit: no module takes more bytes than this.
constexpr uint64_t kMaxModuleSize = UINT32_MAX;

// How far a module reaches into a file that begins with `prefix`, `size` bytes long.
struct ModuleExtent {
  // true: the module ends at byte `bytes` (which may lie before `size`). false: the prefix is
  // too short to tell; at least `bytes` (more than `size`) must be read before asking again.
  bool known;
  uint64_t bytes;
};

// The module's blocks one after another (header, tempo track, channel streams, globals, patch
// bank, speech block), then every speech text its table points to, each up to its terminating
// zero (a text may lie outside the speech block). A field the player refuses (a time division
// of 0, a negative count, a block size out of range, a text before the start of the file) ends
// the module right after that field: parse then says what is wrong.
ModuleExtent moduleExtent(const uint8_t* prefix, size_t size);

enum class ModuleRead {
  Ok,
  ReadFailed,   // the stream reported an error
  TooLarge,     // the fields reach beyond kMaxModuleSize
  NoMemory,     // no memory for the bytes
  MoreFollows,  // more than `maxAfter` bytes follow the module
};

// Reads a module from `file`: the bytes its fields reach, then, when parse accepts them, up to
// `maxAfter` bytes that follow, for a caller that keeps them (0: none is read). A file that ends
// early is no failure here: parse names the part that runs past its end. `regularSize`, the size of
// a regular file, lets a file whose fields reach past kMaxModuleSize be read to its end (it is no
// larger), so that parse can say which part is cut short; a stream of unknown size stops there. On
// a failure other than MoreFollows `reason` says why; `bytes` then holds what was read.
ModuleRead readModule(std::FILE* file, std::optional<uint64_t> regularSize, uint64_t maxAfter,
                      std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace qlt
