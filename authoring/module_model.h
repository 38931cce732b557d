// A module as plain data: what a ".qlt" file holds, with events at absolute ticks and plain
// values, the patch bank as patches and a program map, and the speech texts. The tools build
// modules from it (module_encoder.h) and read modules into it (module_decoder.h); the JSON form
// and the MIDI import work on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "synth/parameter_layout.h"

namespace qlt::authoring {

struct TempoEvent {
  int64_t tick = 0;
  int32_t tempo = kDefaultTempo;               // microseconds per quarter note
  std::array<uint8_t, 3> signature{4, 4, 24};  // numerator, denominator (note value), third byte
};

// One event of a channel stream: its absolute tick and its value bytes (one or two).
struct ChannelEvent {
  int64_t tick = 0;
  std::array<uint8_t, 2> values{};
};

// The controllers a channel's streams carry: 1 … kControllerCount, stored from index 0.
inline constexpr int kControllerCount = 7;
// The controllers that steer channel 16's speech: 4 selects the text or sets the reading speed,
// 5 moves the formants.
inline constexpr int kSpeechTextController = 4;
inline constexpr int kSpeechFormantController = 5;

struct ChannelEvents {
  std::vector<ChannelEvent> notes;       // key, velocity (0 releases)
  std::vector<ChannelEvent> programs;    // program
  std::vector<ChannelEvent> pitchBends;  // first and second data byte of the message
  std::vector<ChannelEvent> controllers[kControllerCount];  // controllers 1 … 7: value
  bool empty() const;
};

struct Modulation {
  // 0 velocity, 1 … 7 controllers, 8 env 1, 9 env 2, 10 LFO 1, 11 LFO 2, 12 and above note
  uint8_t source = 0;
  uint8_t amount = 64;      // factor (amount − 64) ÷ 64
  uint8_t destination = 0;  // parameter number 0 … 87; 88 and above have no effect
};

struct Patch {
  std::array<uint8_t, PatchLayout::kParameterCount> parameters{};  // byte n = parameter number n
  uint8_t polyphony = 0;
  std::vector<Modulation> modulation;  // at most 255 entries
};

// A bank as the tools write it: a map of one offset per program, then the patches in order.
// `programs[n]` is the patch program n plays; an empty map means program n plays patch n.
struct Bank {
  std::vector<Patch> patches;
  std::vector<uint32_t> programs;
};

// A speech block kept as it stands: its size field and its bytes (none when the size field is
// outside 1 … 8191 and the block holds no texts).
struct RawSpeech {
  int32_t size = 0;
  std::vector<uint8_t> bytes;
};

struct ModuleModel {
  int32_t timeDivision = 96;  // ticks per quarter note
  int32_t lastTick = 0;
  std::vector<TempoEvent> tempo;
  ChannelEvents channels[kChannelCount];
  // The 22 global parameter bytes; a block of any other size is kept as raw bytes.
  std::vector<uint8_t> globals = std::vector<uint8_t>(GlobalParams::kCount, 0);
  // The bank as patches, or, for a bank laid out otherwise, its raw bytes.
  std::optional<Bank> bank = Bank{};
  std::vector<uint8_t> rawBank;
  // Speech texts (zero-terminated in the file), or a raw speech block laid out otherwise.
  std::vector<std::string> texts;
  std::optional<RawSpeech> rawSpeech;
  // Whatever a file holds after its speech block: at most kMaxTrailingBytes.
  std::vector<uint8_t> trailing;
};

// The most bytes after a module's last block that the tools keep (in the JSON form, as
// hexadecimal): as many as the largest block a module holds, its patch bank.
inline constexpr size_t kMaxTrailingBytes = size_t{1} << 20;

}  // namespace qlt::authoring
