#include "tools/sound_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audio/audio_output.h"
#include "synth/dsp/math.h"

namespace qlt::tool {

namespace {

constexpr int kChannels = 2;
constexpr float k16BitScale = 32768.0f;    // full scale of a 16-bit sample
constexpr float k24BitScale = 8388608.0f;  // full scale of a 24-bit sample, 2^23
// The 16-bit output holds within ±32600; the 24-bit output within the same share of its
// full scale.
constexpr int32_t k24BitLimit = 32600 * 256;
// libsndfile takes 24-bit samples in the top three bytes of an int.
constexpr int kIntShift24 = 8;

// An unnamed file in the temporary folder ($TMPDIR, else /tmp), gone once closed. Returns its
// descriptor, or −1 with the reason.
int createSpool(std::string& reason) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = folder && *folder ? folder : "/tmp";
  int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = path + "/qlt-render-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) reason = std::string(std::strerror(errno)) + " (making a file in " + path + ")";
  return fd;
}

// Copies the whole of `from` to `output`.
bool copySpool(int from, Output& output, std::string& reason) {
  if (::lseek(from, 0, SEEK_SET) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(from, chunk.data(), chunk.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      return false;
    }
    if (!output.write(chunk.data(), static_cast<size_t>(n), reason)) return false;
  }
}

// Whether libsndfile lists the major format of `format` among those it has.
bool listsMajor(int format) {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
        info.format == (format & SF_FORMAT_TYPEMASK)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool canWrite(const SoundFormat& format, uint32_t sampleRate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = kChannels;
  info.format = format.sndfileFormat;
  return listsMajor(format.sndfileFormat) && sf_format_check(&info) != 0;
}

int32_t convertSample24(float sample) {
  const int32_t v = roundToInt(sample * k24BitScale);  // INT32_MIN when out of range or NaN
  if (v < -k24BitLimit) return -k24BitLimit;
  if (v > k24BitLimit) return k24BitLimit;
  return v;
}

SoundOutput::~SoundOutput() {
  if (file_) sf_close(file_);
  if (spool_ >= 0) ::close(spool_);
}

bool SoundOutput::open(const OutputTarget& target, const SoundFormat& format, uint32_t sampleRate,
                       std::string& reason) {
  target_ = target;
  encoding_ = format.encoding;
  int fd = -1;
  if (target.kind == OutputTarget::Kind::File) {
    if (!output_.open(target, reason)) return false;
    fd = output_.descriptor();
  } else {
    fd = spool_ = createSpool(reason);
    if (fd < 0) return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = kChannels;
  info.format = format.sndfileFormat;
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!file_) {
    reason = sf_strerror(nullptr);
    return false;
  }
  return true;
}

bool SoundOutput::write(const float* frames, int64_t count) {
  const size_t samples = static_cast<size_t>(kChannels * count);
  switch (encoding_) {
    case SampleEncoding::Pcm16:
      if (shorts_.size() < samples) shorts_.resize(samples);
      for (size_t i = 0; i < samples; ++i) shorts_[i] = convertSample(frames[i], k16BitScale);
      return sf_writef_short(file_, shorts_.data(), count) == count;
    case SampleEncoding::Pcm24:
      if (ints_.size() < samples) ints_.resize(samples);
      for (size_t i = 0; i < samples; ++i) {
        ints_[i] =
            static_cast<int32_t>(static_cast<uint32_t>(convertSample24(frames[i])) << kIntShift24);
      }
      return sf_writef_int(file_, ints_.data(), count) == count;
    case SampleEncoding::Float32:
      break;
  }
  return sf_writef_float(file_, frames, count) == count;
}

bool SoundOutput::commit(std::string& reason) {
  const int status = sf_close(file_);
  file_ = nullptr;
  if (status != 0) {
    reason = sf_error_number(status);
    return false;
  }
  if (spool_ >= 0 && (!output_.open(target_, reason) || !copySpool(spool_, output_, reason))) {
    return false;
  }
  return output_.commit(reason);
}

}  // namespace qlt::tool
