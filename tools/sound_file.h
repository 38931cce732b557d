// Writing a render to a sound file through libsndfile, in the format tools/sound_format.h
// chose, to an output resolved as tools/output_file.h describes.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/output_file.h"
#include "tools/sound_format.h"

namespace qlt::tool {

// Whether the libsndfile this program runs with can write `format` as stereo at `sampleRate`
// Hz: the container is among those it lists, and it accepts the combination. A library
// built without an encoder (MP3, Opus) lists no such container.
bool canWrite(const SoundFormat& format, uint32_t sampleRate);

// 24-bit sample from the synthesizer's float: × 2^23, rounded to nearest with ties to even,
// held within the same share of full scale as the 16-bit output (±32600 / 32768), so that a
// loud song clips at one level whatever the sample size. A product outside the 32-bit range,
// or not a number, gives the negative limit, as the 16-bit conversion does.
int32_t convertSample24(float sample);

// The sound file being written. A file target is written in place of a temporary file beside
// it, renamed over it at the end. A pipe, a device or standard output gets the file once it is
// complete, from an unnamed spool file: a header then holds the true length (a pipe cannot be
// rewound to write it), and a render that fails or is interrupted sends nothing.
class SoundOutput {
 public:
  SoundOutput() = default;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;
  ~SoundOutput();

  // Opens `target` for stereo frames at `sampleRate` Hz in `format`. On failure returns false
  // with the reason; a file target is left as it was.
  bool open(const OutputTarget& target, const SoundFormat& format, uint32_t sampleRate,
            std::string& reason);
  // Writes `count` interleaved stereo frames, converted to the format's encoding. Returns
  // false when the write fails (error() says why).
  bool write(const float* frames, int64_t count);
  std::string error() const { return sf_strerror(file_); }
  // Completes the file and delivers it to the target. On failure returns false with the
  // reason, leaving a file target as it was.
  bool commit(std::string& reason);

 private:
  OutputTarget target_;
  Output output_;
  SampleEncoding encoding_ = SampleEncoding::Pcm16;
  int spool_ = -1;
  SNDFILE* file_ = nullptr;
  std::vector<int16_t> shorts_;  // conversion scratch, grown to the largest write
  std::vector<int32_t> ints_;
};

}  // namespace qlt::tool
