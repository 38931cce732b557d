// The sound file `qlt render` writes: its container, its sample encoding and the libsndfile
// format that stands for both, chosen from the output's name and the options that override
// it. A pure choice: whether the libsndfile on this machine can write the result is
// tools/sound_file.h's to ask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "synth/constants.h"

namespace qlt::tool {

enum class SoundContainer { Wav, Flac, OggVorbis, OggOpus, Mp3, Raw };

// How each sample is stored. The lossy containers take the synthesizer's floats as they are
// and encode them themselves: their encoding is Float32.
enum class SampleEncoding { Pcm16, Pcm24, Float32 };

struct SoundFormat {
  SoundContainer container = SoundContainer::Wav;
  SampleEncoding encoding = SampleEncoding::Pcm16;
  int sndfileFormat = 0;  // libsndfile's major format | subtype (| endianness for raw)
  uint32_t sampleRate = kOutputSampleRate;  // Hz, the rate to render and write at
};

// What the command line asks for.
struct SoundFormatRequest {
  // The output's path, whose extension (.wav .flac .ogg .opus .mp3 .raw, in any case) names
  // the container. "-" (standard output) and "" (a name still to be made, as -O makes them)
  // name none and mean WAV.
  std::string output;
  // The output is a pipe, a device or a descriptor (/dev/stdout, /dev/null): its name need not
  // say a format, and one without a known extension means WAV.
  bool stream = false;
  std::string format;        // --format: wav flac ogg opus mp3 raw; "" to follow the extension
  std::string bits;          // --bits: 16 24 32f; "" for the default, 16
  bool floatOutput = false;  // --float, another way to say --bits 32f
  // --samplerate, Hz; none: the container's own, 48000 Hz for Opus (which carries no 44100)
  // and kOutputSampleRate for the others.
  std::optional<uint32_t> sampleRate;
};

// Chooses the format `request` asks for. On a contradiction (an unknown or missing
// extension, --bits where the container has no sample size, 32-bit float in FLAC, a rate
// the container cannot carry) returns false with a one-line reason: a usage error.
bool chooseSoundFormat(const SoundFormatRequest& request, SoundFormat& format, std::string& reason);

// The extension a container's files take, without the dot ("wav", "ogg", …).
const char* extensionOf(SoundContainer container);

// The container's name in messages ("WAV", "Ogg Vorbis", "MP3", …).
const char* nameOf(SoundContainer container);

}  // namespace qlt::tool
