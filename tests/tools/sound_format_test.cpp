// The choice of a render's sound format from the output's name, --format, --bits and --float,
// against libsndfile's own constants; and the 24-bit conversion against its closed form.
#include "tools/sound_format.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "tools/sound_file.h"

namespace qlt::tool {
namespace {

// One expected outcome: the request, and the container, encoding, libsndfile format word and
// sample rate it must yield; the rate defaults to kOutputSampleRate, so only cases that change it
// name one.
struct Chosen {
  SoundFormatRequest request;
  SoundContainer container;
  SampleEncoding encoding;
  int sndfileFormat;
  uint32_t sampleRate = kOutputSampleRate;
};

// The output is a pipe, a device or a descriptor.
SoundFormatRequest stream(std::string output, std::string format = "") {
  SoundFormatRequest request;
  request.output = std::move(output);
  request.stream = true;
  request.format = std::move(format);
  return request;
}

// An empty string or an empty rate means that option was not given.
SoundFormatRequest ask(std::string output, std::string format = "", std::string bits = "",
                       bool floatOutput = false, std::optional<uint32_t> rate = {}) {
  SoundFormatRequest request;
  request.output = std::move(output);
  request.format = std::move(format);
  request.bits = std::move(bits);
  request.floatOutput = floatOutput;
  request.sampleRate = rate;
  return request;
}

// Each case must both yield the expected choice and pass libsndfile's own check, so a format word
// that libsndfile cannot write fails here even if it matches the table.
TEST(SoundFormat, FollowsTheExtensionAndTheOptions) {
  using C = SoundContainer;
  using E = SampleEncoding;
  // The cases pin down the defaults: 16-bit PCM for WAV, FLAC and raw, float for Ogg Vorbis, Opus
  // and MP3, and little-endian raw whatever the encoding. Only the extension of the last path part
  // counts, so "dir.v2/Song.WAV" is WAV.
  const Chosen cases[] = {
      // The extension, in any case; standard output and a name still to be made mean WAV.
      {ask("song.wav"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {ask("dir.v2/Song.WAV"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {ask("-"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {ask(""), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {ask("song.flac"), C::Flac, E::Pcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {ask("song.ogg"), C::OggVorbis, E::Float32, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {ask("song.mp3"), C::Mp3, E::Float32, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
      {ask("song.raw"), C::Raw, E::Pcm16, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
      // Opus at a rate it carries: its own 48000 Hz unless another is asked for.
      {ask("song.opus"), C::OggOpus, E::Float32, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
      {ask("song.opus", "", "", false, 24000), C::OggOpus, E::Float32,
       SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000},
      {ask("song.wav", "", "", false, 96000), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       96000},
      // --bits and --float.
      {ask("song.wav", "", "24"), C::Wav, E::Pcm24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {ask("song.wav", "", "32f"), C::Wav, E::Float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {ask("song.wav", "", "", true), C::Wav, E::Float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {ask("song.wav", "", "32f", true), C::Wav, E::Float32, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {ask("song.flac", "", "24"), C::Flac, E::Pcm24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {ask("song.raw", "", "24"), C::Raw, E::Pcm24,
       SF_FORMAT_RAW | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
      {ask("song.raw", "", "32f"), C::Raw, E::Float32,
       SF_FORMAT_RAW | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE},
      // --format overrides the extension, and names the format where there is none.
      {ask("song.wav", "flac"), C::Flac, E::Pcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {ask("song", "ogg"), C::OggVorbis, E::Float32, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {ask("-", "raw", "24"), C::Raw, E::Pcm24,
       SF_FORMAT_RAW | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE},
      {ask("song.xyz", "wav"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      // A stream's name need not say a format; where it does, it is followed.
      {stream("/dev/null"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {stream("/dev/fd/1"), C::Wav, E::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {stream("pipe.flac"), C::Flac, E::Pcm16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {stream("/dev/stdout", "raw"), C::Raw, E::Pcm16,
       SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE},
  };
  for (const Chosen& c : cases) {
    // Rebuilds the request as command-line options so a failure names its case.
    SCOPED_TRACE(c.request.output + " --format '" + c.request.format + "' --bits '" +
                 c.request.bits + "'" + (c.request.floatOutput ? " --float" : ""));
    SoundFormat format;
    std::string reason;
    ASSERT_TRUE(chooseSoundFormat(c.request, format, reason)) << reason;
    EXPECT_EQ(format.container, c.container);
    EXPECT_EQ(format.encoding, c.encoding);
    EXPECT_EQ(format.sndfileFormat, c.sndfileFormat);
    // sf_format_check reports whether libsndfile accepts a rate, a channel count and a format word
    // together; the check here uses two channels.
    SF_INFO info{};
    EXPECT_EQ(format.sampleRate, c.sampleRate);
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = 2;
    info.format = format.sndfileFormat;
    EXPECT_NE(sf_format_check(&info), 0) << "libsndfile takes the combination";
  }
}

// Every request here is refused, some for combining options that each pass alone, as --float with
// --bits 24.
TEST(SoundFormat, RefusesWhatTheFormatCannotHold) {
  struct Refused {
    SoundFormatRequest request;
    const char* reason;
  };
  // Each reason is matched word for word. A name whose only dot starts it, as ".hidden", or whose
  // dot lies in a folder, has no extension; Opus takes only 48000, 24000, 16000, 12000 or 8000 Hz,
  // so 44100 and 22050 fail.
  const Refused cases[] = {
      {ask("song.xyz"),
       "song.xyz: .xyz is no sound format qlt writes; end it in .wav, .flac, .ogg, .opus, .mp3 "
       "or .raw, or give --format"},
      {ask("out/song"),
       "out/song: the name has no extension; end it in .wav, .flac, .ogg, .opus, .mp3 or .raw, "
       "or give --format"},
      {ask("a.b/.hidden"),
       "a.b/.hidden: the name has no extension; end it in .wav, .flac, "
       ".ogg, .opus, .mp3 or .raw, or give --format"},
      {ask("song.wav", "aiff"), "--format aiff is none of wav, flac, ogg, opus, mp3, raw"},
      {ask("song.wav", "", "8"), "--bits 8 is none of 16, 24, 32f"},
      {ask("song.flac", "", "32f"),
       "FLAC holds samples of at most 24 bits: --bits 32f needs WAV or raw output"},
      {ask("song.flac", "", "", true),
       "FLAC holds samples of at most 24 bits: --float needs WAV or raw output"},
      {ask("song.wav", "", "24", true), "--float means --bits 32f, not --bits 24"},
      {ask("song.ogg", "", "16"),
       "Ogg Vorbis has no sample size to choose: --bits is for WAV, FLAC and raw output"},
      {ask("song.mp3", "", "", true),
       "MP3 has no sample size to choose: --float is for WAV, FLAC and raw output"},
      {ask("song.opus", "", "", false, 44100),
       "Opus carries 48000 Hz (or 24000, 16000, 12000, 8000), not 44100 Hz: give --samplerate "
       "48000 or none"},
      {ask("song.opus", "", "", false, 22050),
       "Opus carries 48000 Hz (or 24000, 16000, 12000, 8000), not 22050 Hz: give --samplerate "
       "48000 or none"},
  };
  for (const Refused& c : cases) {
    SoundFormat format;
    std::string reason;
    // A refusal is a false return with the reason written out; the format is not inspected.
    EXPECT_FALSE(chooseSoundFormat(c.request, format, reason)) << c.request.output;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(SoundFormat, NamesEachContainerAsItsFilesAreNamed) {
  // An output named DIR/NAME.EXT after its extension chooses the container back.
  for (const SoundContainer container :
       {SoundContainer::Wav, SoundContainer::Flac, SoundContainer::OggVorbis,
        SoundContainer::OggOpus, SoundContainer::Mp3, SoundContainer::Raw}) {
    SoundFormat format;
    std::string reason;
    // The rate 48000 is one that every container here accepts, Opus included, so only the
    // extension decides.
    ASSERT_TRUE(chooseSoundFormat(
        ask(std::string("out/song.") + extensionOf(container), "", "", false, 48000), format,
        reason))
        << reason;
    EXPECT_EQ(format.container, container) << nameOf(container);
  }
}

// Samples scale by 2^23 = 8388608 steps per full scale, rounded half to even; magnitudes past
// 32600/32768 of full scale are held at ±32600·256 = ±8345600, the 16-bit limit shifted up eight
// bits.
TEST(SoundFile, Converts24BitSamplesRoundedAndHeldLikeThe16BitOnes) {
  // 32600/32768 of full scale times 8388608 lands exactly on this value, so the limit itself
  // passes unchanged.
  constexpr int32_t kLimit = 32600 * 256;  // 32600 of 32768, at 24 bits
  const struct {
    float sample;
    int32_t expected;
  } cases[] = {
      {0.0f, 0},
      {0.5f, 4194304},         // 2^22
      {-0.25f, -2097152},      // −2^21
      {1.5f / 8388608.0f, 2},  // 1.5 steps: a tie, to even
      {2.5f / 8388608.0f, 2},  // 2.5 steps: a tie, to even
      {-1.5f / 8388608.0f, -2},
      {0.4f / 8388608.0f, 0},         // under half a step
      {32600.0f / 32768.0f, kLimit},  // the limit itself
      {1.0f, kLimit},                 // beyond it, held
      {-1.0f, -kLimit},
      {1.0e10f, -kLimit},  // outside the 32-bit range: the negative limit
      {std::numeric_limits<float>::quiet_NaN(), -kLimit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convertSample24(c.sample), c.expected) << c.sample;
  }
}

}  // namespace
}  // namespace qlt::tool
