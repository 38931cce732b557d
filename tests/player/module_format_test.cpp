/*
 * Tests for the player's module parser, which turns an image into a ModuleDescription of offsets,
 * counts and text pointers. ModuleBuilder writes each image, and parseBytes parses a copy of
 * exactly the image's size. The layout the tests rely on is a 12-byte header, then the tempo data
 * from offset 12, then each channel's 4-byte note count with its streams, then a trailer of
 * globals size and block, patch bank size and block, and speech size and block. Each rejection
 * must come with a reason, and several tests check that reason word for word, with the part named
 * and its offset.
 */
#include "player/module_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "synth/constants.h"
#include "tests/support/module_builder.h"

namespace qlt {
namespace {

using test::ModuleBuilder;
using test::putInt32;

// Holds one parse's result, its failure reason and the description, which the tests read after the
// parse buffer is gone.
struct Parsed {
  bool ok;
  std::string reason;
  ModuleDescription module;
};

// Parses a copy held in a buffer of exactly the image's size, so that the sanitizers catch
// any read past its end.
Parsed parseBytes(const std::vector<uint8_t>& bytes) {
  // Holds the image in a heap buffer of exactly its size rather than in the vector, whose storage
  // can be larger than its contents.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  // The copy is skipped for an empty image, so an empty vector reaches parse with size 0 and gets
  // its "the file is empty" reason.
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  Parsed p{};
  p.ok = parse(exact.get(), bytes.size(), p.module, p.reason);
  // Keep the description meaningful after the copy is gone: rebase onto the caller's bytes.
  if (p.ok) {
    // Each text pointer points into the temporary copy, so it is moved to the same distance into
    // the caller's bytes; null entries beyond the text count stay null.
    for (auto& text : p.module.speechTexts) {
      if (text) text = bytes.data() + (text - exact.get());
    }
  }
  p.module.image = bytes.data();
  return p;
}

// Builds one image with every kind of part and checks where the parser says each lies.
TEST(ModuleFormat, RecordsWhereEachPartLies) {
  ModuleBuilder b;
  b.timeDivision = 480;
  b.lastTick = 1920;
  b.tempoAt(0, 600000).tempoAt(960, 400000);
  b.note(0, 0, 60, 100).note(0, 96, 60, 0);
  b.program(0, 0, 3).controller(0, 7, 0, 90).controller(0, 1, 10, 5).pitchBend(0, 5, 0, 64);
  b.note(5, 0, 40, 80);
  b.globals = std::vector<uint8_t>(30, 7);
  b.patchBank = {1, 2, 3, 4, 5};
  b.texts = {"ah", "shh"};
  const auto bytes = b.build();
  const Parsed p = parseBytes(bytes);
  ASSERT_TRUE(p.ok) << p.reason;
  const ModuleDescription& m = p.module;
  EXPECT_EQ(m.timeDivision, 480);
  EXPECT_EQ(m.lastTick, 1920);
  // With two tempo events, the tempo data starts right after the 12-byte header and takes 20
  // bytes: three delta planes of 2, two 4-byte tempi and three signature planes of 2.
  EXPECT_EQ(m.tempo.start, 12u);
  EXPECT_EQ(m.tempo.count, 2);
  // Channel 0's streams follow the tempo track: notes at 12 + 20 + 4.
  EXPECT_EQ(m.channels[0].streams[kNoteStream].start, 36u);
  EXPECT_EQ(m.channels[0].streams[kNoteStream].count, 2);
  // Two notes of 5 bytes each (three delta bytes, a key and a velocity) come first, and then the
  // 4-byte program count.
  EXPECT_EQ(m.channels[0].streams[kProgramStream].start, 36u + 10 + 4);
  EXPECT_EQ(m.channels[0].streams[kProgramStream].count, 1);
  EXPECT_EQ(m.channels[0].streams[kPitchBendStream].count, 1);
  EXPECT_EQ(m.channels[0].streams[kControllerStream1].count, 1);
  // Controller 1 lands in kControllerStream1 and controller 7 in kControllerStream1 + 6, so
  // controller n is stored in stream kControllerStream1 + n − 1.
  EXPECT_EQ(m.channels[0].streams[kControllerStream1 + 6].count, 1);
  EXPECT_EQ(m.channels[5].streams[kNoteStream].count, 1);
  EXPECT_EQ(m.channels[3].streams[kNoteStream].count, 0);
  EXPECT_EQ(m.globalsSize, 30);
  EXPECT_EQ(bytes[m.globalsStart], 7);
  EXPECT_EQ(m.patchBankSize, 5);
  EXPECT_EQ(0, std::memcmp(bytes.data() + m.patchBankStart, "\1\2\3\4\5", 5));
  EXPECT_EQ(m.textCount, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(m.speechTexts[0]), "ah");
  EXPECT_STREQ(reinterpret_cast<const char*>(m.speechTexts[1]), "shh");
  // Entries past textCount stay null.
  EXPECT_EQ(m.speechTexts[2], nullptr);
}

TEST(ModuleFormat, NoteStreamIsStoredPlaneByPlaneWithValueDifferences) {
  ModuleBuilder b;
  // The expected bytes trace these notes: the delta low bytes are 0, 96 and 96 (0x60), the middle
  // and high planes are all zero, and the keys 60, 64, 67 are stored as 60, 4, 3. The velocities
  // 100, 100, 0 are stored as 100, 0 and 156 (0x9C, that is 0 − 100 + 256).
  b.note(0, 0, 60, 100).note(0, 96, 64, 100).note(0, 192, 67, 0);
  const auto bytes = b.build();
  const Parsed p = parseBytes(bytes);
  ASSERT_TRUE(p.ok) << p.reason;
  const StreamInfo notes = p.module.channels[0].streams[kNoteStream];
  ASSERT_EQ(notes.count, 3);
  const std::vector<uint8_t> expected = {0x00, 0x60, 0x60, 0,    0,    0,    0,   0,
                                         0,    0x3C, 0x04, 0x03, 0x64, 0x00, 0x9C};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + notes.start, bytes.begin() + notes.start + 15),
            expected);
}

TEST(ModuleFormat, ChannelWithoutNotesTakesFourBytes) {
  ModuleBuilder empty;
  ModuleBuilder one;
  one.note(3, 0, 60, 1);
  // Program and controller events on a channel without notes cannot be stored at all.
  EXPECT_EQ(empty.build().size(), 12u + 16 * 4 + 4 + 22 + 4 + 4);
  // One note adds its 5-byte stream and nine further 4-byte counts, which a channel carries only
  // when it has notes.
  EXPECT_EQ(one.build().size(), empty.build().size() + 5 + 4 * 9);
  const auto bytes = one.build();
  const Parsed p = parseBytes(bytes);
  ASSERT_TRUE(p.ok) << p.reason;
  EXPECT_EQ(p.module.channels[3].streams[kNoteStream].start, 12u + 3 * 4 + 4);
  // Channel 3's note stream starts at 28, and its 5 bytes and 36 bytes of counts are followed by
  // channel 4's note count, which puts channel 4's stream at 73.
  EXPECT_EQ(p.module.channels[4].streams[kNoteStream].start, 12u + 3 * 4 + 4 + 5 + 36 + 4);
  EXPECT_EQ(p.module.channels[4].streams[kProgramStream].count, 0);
}

TEST(ModuleFormat, WithoutTempoEventsTheTrackIsEmpty) {
  ModuleBuilder b;
  b.note(0, 0, 60, 100);
  const Parsed p = parseBytes(b.build());
  ASSERT_TRUE(p.ok) << p.reason;
  EXPECT_EQ(p.module.tempo.count, 0);
  // Without tempo events, channel 0's note count sits right at offset 12, so its stream begins at
  // 16.
  EXPECT_EQ(p.module.channels[0].streams[kNoteStream].start, 16u);
}

struct SizeCase {
  const char* name;
  int32_t globals, patchBank;
  bool accepted;
};

TEST(ModuleFormat, BlockSizeLimits) {
  // Globals up to 16384 bytes and a patch bank up to 1048576 bytes are accepted, and one byte more
  // is refused. The patch bank cases keep 22 globals, the size an untouched builder writes.
  const SizeCase cases[] = {
      {"globals 0", 0, 0, true},
      {"globals 16384", 16384, 0, true},
      {"globals 16385", 16385, 0, false},
      {"patch bank 1048576", 22, 1048576, true},
      {"patch bank 1048577", 22, 1048577, false},
  };
  for (const SizeCase& c : cases) {
    ModuleBuilder b;
    b.globals.assign(static_cast<size_t>(c.globals), 1);
    b.patchBank.assign(static_cast<size_t>(c.patchBank), 2);
    const Parsed p = parseBytes(b.build());
    EXPECT_EQ(p.ok, c.accepted) << c.name << ": " << p.reason;
    if (!c.accepted) {
      EXPECT_NE(p.reason.find("out of range"), std::string::npos) << p.reason;
    }
  }
}

TEST(ModuleFormat, NegativeBlockSizesAreRejected) {
  for (int which = 0; which < 2; ++which) {
    std::vector<uint8_t> bytes = ModuleBuilder{}.build();
    // Trailer: globals size (22) and block, patch bank size (0), speech size (0).
    const size_t at = which == 0 ? bytes.size() - 4 - 4 - 22 - 4 : bytes.size() - 4 - 4;
    // Setting the top byte of a little-endian int32 to 0xFF makes the value negative.
    bytes[at + 3] = 0xFF;
    const Parsed p = parseBytes(bytes);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.reason.find(which == 0 ? "globals size" : "patch bank size"), std::string::npos)
        << p.reason;
  }
}

// A module without a speech block, ending in `block` behind the speech size `size`.
std::vector<uint8_t> withSpeechBlock(int32_t size, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> bytes = ModuleBuilder{}.build();
  // Drops the builder's closing speech size of 0, so that the new size and the block end the
  // image.
  bytes.resize(bytes.size() - 4);
  putInt32(bytes, size);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

TEST(ModuleFormat, SpeechBlockOfUnusableSizeGivesNoTexts) {
  struct Case {
    int32_t size;
    int texts;
  };
  // Each block holds a count of 1 and an offset of 8, which points just past the count and the
  // offset at "ah". A size of 8191 yields the text. A size of 8192, 0 or −5 leaves the table
  // empty, and the parse still succeeds.
  for (const Case c : {Case{8191, 1}, Case{8192, 0}, Case{0, 0}, Case{-5, 0}}) {
    std::vector<uint8_t> block = {1, 0, 0, 0, 8, 0, 0, 0, 'a', 'h', 0};
    // Pad the block out to the size stated, so that only the size decides.
    if (c.size > 0) block.resize(static_cast<size_t>(c.size), 0);
    const Parsed p = parseBytes(withSpeechBlock(c.size, block));
    ASSERT_TRUE(p.ok) << "size " << c.size << ": " << p.reason;
    EXPECT_EQ(p.module.textCount, c.texts) << "size " << c.size;
    EXPECT_EQ(p.module.speechTexts[0] != nullptr, c.texts == 1) << "size " << c.size;
  }
}

TEST(ModuleFormat, SpeechSizeAboveLimitIsNotReadEvenWhenTheFileEnds) {
  ModuleBuilder b;
  // The stated 8192 bytes are absent, and the parse succeeds because a size over the limit is
  // never followed into the file.
  b.speechSize = 8192;
  EXPECT_TRUE(parseBytes(b.build()).ok);
}

TEST(ModuleFormat, ModuleWithoutTextsAfterOneWithTextsHasAnEmptyTable) {
  ModuleBuilder withTexts;
  withTexts.texts = {"ah", "oh"};
  const auto first = withTexts.build();
  const auto second = ModuleBuilder{}.build();
  ModuleDescription m{};
  std::string reason;
  ASSERT_TRUE(parse(first.data(), first.size(), m, reason));
  // The same description is reused, so the second parse must clear the two text pointers left by
  // the first.
  ASSERT_TRUE(parse(second.data(), second.size(), m, reason));
  EXPECT_EQ(m.textCount, 0);
  for (const uint8_t* text : m.speechTexts) EXPECT_EQ(text, nullptr);
}

TEST(ModuleFormat, TextCountAbove256KeepsTheFirst256) {
  ModuleBuilder b;
  for (int i = 0; i < 300; ++i) {
    std::string text = "t";
    text += std::to_string(i);
    b.texts.push_back(text);
  }
  const auto bytes = b.build();
  const Parsed p = parseBytes(bytes);
  ASSERT_TRUE(p.ok) << p.reason;
  // Of 300 texts only 256 are kept; "t255" is the last of them.
  EXPECT_EQ(p.module.textCount, 256);
  EXPECT_STREQ(reinterpret_cast<const char*>(p.module.speechTexts[255]), "t255");
}

TEST(ModuleFormat, TextCountAbove256NeedsOnlyTheFirst256Offsets) {
  // 1000 texts claimed, 256 offsets present: the rest are never read.
  std::vector<uint8_t> block;
  putInt32(block, 1000);
  // Every offset is 1028 (4 + 4 × 256), which lands on the "a" just past the 256 offsets.
  for (int i = 0; i < 256; ++i) putInt32(block, 4 + 4 * 256);
  block.push_back('a');
  block.push_back(0);
  const Parsed p = parseBytes(withSpeechBlock(static_cast<int32_t>(block.size()), block));
  ASSERT_TRUE(p.ok) << p.reason;
  EXPECT_EQ(p.module.textCount, 256);
}

TEST(ModuleFormat, BadTextsAreRejected) {
  struct Case {
    const char* name;
    int32_t offset;
    bool terminated;
    const char* reason;
  };
  // Offsets count from the block's start: 5000 lies beyond the block, −100000 lies before the
  // file, and 8 reaches "ah", which here lacks its zero.
  const Case cases[] = {
      {"offset past the end", 5000, true, "speech text 0 starts outside the file"},
      {"offset before the file", -100000, true, "speech text 0 starts outside the file"},
      {"no terminating zero", 8, false, "speech text 0 runs past the end of the file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block;
    putInt32(block, 1);
    putInt32(block, c.offset);
    block.push_back('a');
    block.push_back('h');
    if (c.terminated) block.push_back(0);
    const Parsed p = parseBytes(withSpeechBlock(static_cast<int32_t>(block.size()), block));
    EXPECT_FALSE(p.ok) << c.name;
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << c.name << ": " << p.reason;
  }
}

TEST(ModuleFormat, TimeDivisionWithoutTickLengthIsRejected) {
  // These three divisions are refused, while −96 opens.
  for (int32_t division : {0, 268435456, -268435456}) {
    ModuleBuilder b;
    b.timeDivision = division;
    const Parsed p = parseBytes(b.build());
    EXPECT_FALSE(p.ok) << division;
    EXPECT_NE(p.reason.find("time division"), std::string::npos) << p.reason;
  }
  ModuleBuilder negative;
  negative.timeDivision = -96;  // an odd but usable tick length
  EXPECT_TRUE(parseBytes(negative.build()).ok);
}

TEST(ModuleFormat, NegativeCountsAreRejected) {
  std::vector<uint8_t> bytes = ModuleBuilder{}.note(1, 0, 60, 100).build();
  // Channel 1's program count follows its note count and 5-byte note stream.
  const size_t at = 12 + 4 + 4 + 5;
  // The bytes FE FF FF FF read little-endian as −2.
  bytes[at] = 0xFE;
  bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
  const Parsed p = parseBytes(bytes);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.reason, "program count of channel 2 is negative (-2 at offset 25)");
}

TEST(ModuleFormat, ReasonNamesThePartAndWhereItLies) {
  ModuleBuilder b;
  // A thousand notes on channel index 3 need 5000 stream bytes from offset 28, far more than the
  // 1200 left after the cut.
  for (int i = 0; i < 1000; ++i) b.note(3, i, 60, 100);
  std::vector<uint8_t> bytes = b.build();
  bytes.resize(1200);
  const Parsed p = parseBytes(bytes);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.reason,
            "note stream of channel 4 runs past the end of the file (needs 5000 bytes at offset "
            "28, the file has 1200)");
  EXPECT_EQ(parseBytes({}).reason, "the file is empty");
}

TEST(ModuleFormat, EveryTruncationIsRejectedWithoutReadingPastTheEnd) {
  ModuleBuilder b;
  b.tempoAt(0, 500000).tempoAt(48, 300000);
  b.note(0, 0, 60, 100).note(0, 96, 60, 0).program(0, 0, 4).controller(0, 3, 10, 2);
  b.pitchBend(0, 20, 1, 2);
  b.note(kSpeechChannel, 0, 50, 1);
  b.patchBank = {9, 9, 9};
  b.texts = {"ah", "sil"};
  const auto full = b.build();
  ASSERT_TRUE(parseBytes(full).ok);
  // Every prefix shorter than the full image must fail with a reason. Each prefix sits in its own
  // exact-size buffer, so any read past the end is caught there.
  for (size_t n = 0; n < full.size(); ++n) {
    const Parsed p = parseBytes(std::vector<uint8_t>(full.begin(), full.begin() + n));
    EXPECT_FALSE(p.ok) << "cut at " << n;
    EXPECT_FALSE(p.reason.empty()) << "cut at " << n;
  }
}

}  // namespace
}  // namespace qlt
