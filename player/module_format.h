// The module file (".qlt"): a tempo track, column-wise event streams for sixteen channels, the
// synthesizer's global parameter block, its patch bank and an optional block of speech texts.
// parse records where each part lies in the image; it copies nothing, and everything it
// records lies inside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "synth/constants.h"

namespace qlt {

// The ten streams of a channel, in file order.
enum StreamKind : int {
  kNoteStream = 0,         // planes: delta ×3, key, velocity
  kProgramStream = 1,      // planes: delta ×3, program
  kPitchBendStream = 2,    // planes: delta ×3, first data byte, second data byte
  kControllerStream1 = 3,  // controllers 1..7 follow in number order; planes: delta ×3, value
  kStreamKinds = 10,
};

// Number of value planes (after the three delta planes) of each stream kind.
constexpr int valuePlanes(int kind) {
  return kind == kNoteStream || kind == kPitchBendStream ? 2 : 1;
}

struct StreamInfo {
  uint32_t start;  // offset of the stream's first byte in the image
  int32_t count;   // number of events; each plane is `count` bytes long
};

struct ChannelInfo {
  StreamInfo streams[kStreamKinds];  // all empty when the channel has no notes
};

constexpr int kSpeechTableSize = 256;
constexpr int32_t kMaxGlobalsSize = 16384;
constexpr int32_t kMaxPatchBankSize = 1048576;
constexpr int32_t kMaxSpeechSize = 8191;

struct ModuleDescription {
  const uint8_t* image;  // the whole file, owned by the player
  size_t imageSize;

  int32_t timeDivision;  // ticks per quarter note, never 0
  int32_t lastTick;      // the song ends once the next pending event lies beyond it
  StreamInfo tempo;      // 10 bytes an event: delta ×3, tempo (int32 array), 3 signature bytes
  ChannelInfo channels[kChannelCount];
  uint32_t globalsStart;
  int32_t globalsSize;
  uint32_t patchBankStart;
  int32_t patchBankSize;
  int32_t speechSize;  // as stored; texts are read only when it is 1..8191
  int32_t textCount;   // texts in the table (at most 256)
  // Zero-terminated texts inside the image; entries from textCount on are null.
  const uint8_t* speechTexts[kSpeechTableSize];
};

// Reads the layout of `image` into `module`. Returns false, with `reason` saying what is wrong
// and where, for a file that cannot be played safely: a part that runs past the end of the
// file, a negative count, a block size out of range, or a time division that gives no tick
// length.
bool parse(const uint8_t* image, size_t size, ModuleDescription& module, std::string& reason);

}  // namespace qlt
