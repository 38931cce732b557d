/*
 * Turns a command-line SoundFormatRequest into a SoundFormat, or into a one-line reason for
 * refusing it. chooseSoundFormat first picks the container: from --format, else from the output's
 * extension, else WAV for standard output, an unnamed output or a stream. Then it picks the sample
 * encoding from --bits and --float, checked against that container's table entry, and finally the
 * rate, which for Opus must be one of the codec's own. Only when all three steps pass does it fill
 * `format`, including the libsndfile format word. kContainers is the single table behind the name
 * lookups, the --format words and the message names.
 */
#include "tools/sound_format.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace qlt::tool {

namespace {

struct ContainerName {
  SoundContainer container;
  const char* extension;  // also the --format word
  const char* name;
  bool sampleSize;  // whether --bits applies: the lossless containers
};

// entry() relies on every SoundContainer value having a row here, one row each.
constexpr std::array<ContainerName, 6> kContainers{{
    {SoundContainer::Wav, "wav", "WAV", true},
    {SoundContainer::Flac, "flac", "FLAC", true},
    {SoundContainer::OggVorbis, "ogg", "Ogg Vorbis", false},
    {SoundContainer::OggOpus, "opus", "Opus", false},
    {SoundContainer::Mp3, "mp3", "MP3", false},
    {SoundContainer::Raw, "raw", "raw PCM", true},
}};

// The only rates an Opus stream carries, in Hz.
constexpr std::array<uint32_t, 5> kOpusRates{8000, 12000, 16000, 24000, 48000};
constexpr uint32_t kOpusRate = 48000;  // the one to suggest: the codec's own

// The table row for `container`, found by linear search; the row is assumed to exist.
const ContainerName& entry(SoundContainer container) {
  return *std::find_if(kContainers.begin(), kContainers.end(),
                       [container](const ContainerName& c) { return c.container == container; });
}

// Goes through unsigned char so that std::tolower never sees a negative value; "FLAC" becomes
// "flac", which lets extensions and --format words match in any case.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The extension of the last component of `path`, without the dot; "" when it has none.
std::string extensionOfPath(const std::string& path) {
  // Only '/' separates components, so a dot in a directory name is never taken as the extension.
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  // A leading dot marks a hidden name, not an extension: ".wav" yields "", while "a.b.wav" yields
  // "wav".
  if (dot == std::string::npos || dot == 0) return {};
  return base.substr(dot + 1);
}

// Compares the lowered word with each extension in table order; on no match `container` is left
// unchanged and false is returned.
bool containerNamed(const std::string& word, SoundContainer& container) {
  const std::string key = lowered(word);
  for (const ContainerName& c : kContainers) {
    if (key == c.extension) {
      container = c.container;
      return true;
    }
  }
  return false;
}

bool chooseContainer(const SoundFormatRequest& request, SoundContainer& container,
                     std::string& reason) {
  // --format wins over the name: "out.mp3" with --format flac writes FLAC.
  if (!request.format.empty()) {
    if (containerNamed(request.format, container)) return true;
    reason = "--format " + request.format + " is none of wav, flac, ogg, opus, mp3, raw";
    return false;
  }
  // Standard output and a name still to be made carry no extension, so both mean WAV.
  if (request.output.empty() || request.output == "-") {
    container = SoundContainer::Wav;
    return true;
  }
  const std::string extension = extensionOfPath(request.output);
  if (!extension.empty() && containerNamed(extension, container)) return true;
  // A stream whose name has an unknown or missing extension, such as /dev/stdout, falls back to
  // WAV instead of failing.
  if (request.stream) {
    container = SoundContainer::Wav;
    return true;
  }
  // The message tells a missing extension apart from an unknown one, e.g. "song.aiff: .aiff is no
  // sound format qlt writes; …".
  reason = request.output + ": " +
           (extension.empty() ? std::string("the name has no extension")
                              : "." + extension + " is no sound format qlt writes") +
           "; end it in .wav, .flac, .ogg, .opus, .mp3 or .raw, or give --format";
  return false;
}

bool chooseEncoding(const SoundFormatRequest& request, const ContainerName& container,
                    SampleEncoding& encoding, std::string& reason) {
  // The default is 16-bit PCM whenever neither --bits nor --float is given.
  encoding = SampleEncoding::Pcm16;
  if (!request.bits.empty()) {
    if (request.bits == "16") {
      encoding = SampleEncoding::Pcm16;
    } else if (request.bits == "24") {
      encoding = SampleEncoding::Pcm24;
    } else if (request.bits == "32f") {
      encoding = SampleEncoding::Float32;
    } else {
      reason = "--bits " + request.bits + " is none of 16, 24, 32f";
      return false;
    }
  }
  if (request.floatOutput) {
    // --float together with --bits 16 or 24 contradicts itself; together with --bits 32f it
    // agrees.
    if (!request.bits.empty() && encoding != SampleEncoding::Float32) {
      reason = "--float means --bits 32f, not --bits " + request.bits;
      return false;
    }
    encoding = SampleEncoding::Float32;
  }
  const char* option = request.floatOutput ? "--float" : "--bits";
  const bool asked = request.floatOutput || !request.bits.empty();
  // Lossy containers refuse any explicit sample size, and otherwise get Float32 whatever the
  // default was.
  if (!container.sampleSize) {
    if (asked) {
      reason = std::string(container.name) + " has no sample size to choose: " + option +
               " is for WAV, FLAC and raw output";
      return false;
    }
    encoding = SampleEncoding::Float32;  // the encoder takes the floats as they are
  } else if (container.container == SoundContainer::Flac && encoding == SampleEncoding::Float32) {
    reason = std::string("FLAC holds samples of at most 24 bits: ") +
             (request.floatOutput ? "--float" : "--bits 32f") + " needs WAV or raw output";
    return false;
  }
  return true;
}

int sndfileSubtype(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Pcm16:
      return SF_FORMAT_PCM_16;
    case SampleEncoding::Pcm24:
      return SF_FORMAT_PCM_24;
    case SampleEncoding::Float32:
      break;
  }
  return SF_FORMAT_FLOAT;
}

// Lossless containers join their major format with the encoding's subtype; lossy ones name their
// codec and ignore the encoding.
int sndfileFormat(SoundContainer container, SampleEncoding encoding) {
  switch (container) {
    case SoundContainer::Wav:
      return SF_FORMAT_WAV | sndfileSubtype(encoding);
    case SoundContainer::Flac:
      return SF_FORMAT_FLAC | sndfileSubtype(encoding);
    case SoundContainer::OggVorbis:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundContainer::OggOpus:
      return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundContainer::Mp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case SoundContainer::Raw:
      break;
  }
  // Headerless, so the byte order is part of the format: little-endian (s16le, s24le, f32le).
  return SF_FORMAT_RAW | sndfileSubtype(encoding) | SF_ENDIAN_LITTLE;
}

}  // namespace

bool chooseSoundFormat(const SoundFormatRequest& request, SoundFormat& format,
                       std::string& reason) {
  SoundContainer container{};
  SampleEncoding encoding{};
  // The container has to be known before the encoding can be checked against its entry; `reason`
  // is set by whichever step fails.
  if (!chooseContainer(request, container, reason) ||
      !chooseEncoding(request, entry(container), encoding, reason)) {
    return false;
  }
  // Without --samplerate, Opus gets 48000 Hz and every other container gets kOutputSampleRate; a
  // given rate is kept unchanged.
  const uint32_t rate = request.sampleRate.value_or(
      container == SoundContainer::OggOpus ? kOpusRate : kOutputSampleRate);
  // Only Opus rates are checked: --samplerate 44100 with .opus fails, while 24000 passes.
  if (container == SoundContainer::OggOpus &&
      std::find(kOpusRates.begin(), kOpusRates.end(), rate) == kOpusRates.end()) {
    reason = "Opus carries " + std::to_string(kOpusRate) +
             " Hz (or 24000, 16000, 12000, 8000), not " + std::to_string(rate) +
             " Hz: give --samplerate " + std::to_string(kOpusRate) + " or none";
    return false;
  }
  // `format` is written only on success, so a failed call leaves it as it was.
  format.container = container;
  format.encoding = encoding;
  format.sndfileFormat = sndfileFormat(container, encoding);
  format.sampleRate = rate;
  return true;
}

const char* extensionOf(SoundContainer container) { return entry(container).extension; }

const char* nameOf(SoundContainer container) { return entry(container).name; }

}  // namespace qlt::tool
