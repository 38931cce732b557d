// The Standard MIDI File reader: events and ticks of well-formed files, and the message for
// each kind of malformed file.
#include "authoring/midi_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/midi_writer.h"

namespace qlt::authoring {
namespace {

using test::Bytes;
using test::Track;

// The file is returned even when reading fails, so the caller's own checks still run and report.
MidiFile readOk(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  EXPECT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  return file;
}

// The reader must reject the bytes; the message it wrote is returned for comparison.
std::string readError(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  EXPECT_FALSE(readMidiFile(bytes.data(), bytes.size(), file, error));
  return error;
}

TEST(MidiFile, ReadsEventsAtTheirTicksWithRunningStatus) {
  Track t;
  // Each event's first argument is its delta time in ticks, already encoded as a variable-length
  // quantity.
  t.event(0, {0x90, 60, 100})
      .event(0, {62, 90})            // running status: a second note-on
      .event(0x81, {60, 0})          // a two-byte delta: 129 ticks
      .meta(10, 0x03, "Lead")        // meta events do not end the running status
      .event(5, {62, 0})             // still a note-on, velocity 0
      .event(200, {0xC3, 17})        // program change: one data byte
      .event(0, {0xE3, 0x00, 0x40})  // pitch bend
      .event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .end(7);
  const MidiFile file = readOk(test::midiFile(0, 96, {t}));
  EXPECT_EQ(file.format, 0);
  EXPECT_EQ(file.division, 96);
  ASSERT_EQ(file.tracks.size(), 1u);
  const std::vector<MidiEvent>& e = file.tracks[0].events;
  ASSERT_EQ(e.size(), 8u);
  // The ticks accumulate deltas: 0, 0, 129, 129 + 10, 139 + 5, 144 + 200, then two more at 344;
  // the end of the track adds 7, giving 351.
  const int64_t ticks[] = {0, 0, 129, 139, 144, 344, 344, 344};
  // Events read with running status are stored with the full status byte 0x90, and the meta event
  // is stored with status 0xFF.
  const uint8_t status[] = {0x90, 0x90, 0x90, 0xFF, 0x90, 0xC3, 0xE3, 0xF0};
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].tick, ticks[i]) << i;
    EXPECT_EQ(e[i].status, status[i]) << i;
  }
  EXPECT_EQ(e[1].data1, 62);
  EXPECT_EQ(e[1].data2, 90);
  EXPECT_EQ(e[2].data2, 0);
  // A meta event keeps its type in data1 and its text in payload.
  EXPECT_EQ(e[3].data1, 0x03);
  EXPECT_EQ(e[3].payload, "Lead");
  EXPECT_EQ(e[5].data1, 17);
  EXPECT_EQ(e[6].data2, 0x40);
  EXPECT_EQ(file.tracks[0].endTick, 351);
  EXPECT_EQ(e[0].offset, 23u);  // header 14 bytes, chunk type and length 8, then the delta
}

TEST(MidiFile, SkipsUnknownChunksAndTrailingBytes) {
  Track a, b;
  a.tempo(0, 600000).end(50);
  b.on(10, 2, 64, 80).end(30);
  // The header announces two tracks; the "XYZW" chunk between them is skipped and not counted as
  // one.
  Bytes bytes = test::header(1, 2, 480);
  test::append(bytes, test::chunk("MTrk", a.bytes));
  test::append(bytes, test::chunk("XYZW", {1, 2, 3, 4, 5}));
  test::append(bytes, test::chunk("MTrk", b.bytes));
  test::append(bytes, {0, 0, 0});  // padding after the last announced track
  const MidiFile file = readOk(bytes);
  EXPECT_EQ(file.format, 1);
  EXPECT_EQ(file.division, 480);
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(file.tracks[0].endTick, 50);
  // The end tick is 10 + 30, the note's delta plus the end-of-track delta.
  EXPECT_EQ(file.tracks[1].endTick, 40);
  ASSERT_EQ(file.tracks[1].events.size(), 1u);
  // Status 0x92 is a note-on on channel index 2.
  EXPECT_EQ(file.tracks[1].events[0].status, 0x92);
}

TEST(MidiFile, EndOfTrackEndsTheTrackAndItIsOptional) {
  Track a;
  a.on(0, 0, 60, 100).end(20);
  // A note-on after the end-of-track event is dropped, so the track keeps only its first event.
  a.on(5, 0, 61, 100);  // after the end of the track: ignored
  Track b;
  b.on(3, 1, 60, 100).off(40, 1, 60);  // no end-of-track event
  const MidiFile file = readOk(test::midiFile(1, 96, {a, b}));
  EXPECT_EQ(file.tracks[0].events.size(), 1u);
  EXPECT_EQ(file.tracks[0].endTick, 20);
  EXPECT_EQ(file.tracks[1].events.size(), 2u);
  // Without an end-of-track event, the end tick is that of the last event: 3 + 40.
  EXPECT_EQ(file.tracks[1].endTick, 43);
}

struct Malformed {
  const char* name;
  Bytes bytes;
  const char* error;
};

// A format 0 file of one track chunk with `body`: the body starts at byte 22.
Bytes oneTrack(const Bytes& body) {
  Bytes out = test::header(0, 1, 96);
  test::append(out, test::chunk("MTrk", body));
  return out;
}

// Writes an "MThd" chunk whose declared length and body can disagree, to test the header's own
// length checks.
Bytes headerWith(uint32_t length, const Bytes& rest) {
  Bytes out{'M', 'T', 'h', 'd'};
  test::append(out, test::bigEndian(length, 4));
  test::append(out, rest);
  return out;
}

TEST(MidiFile, MalformedFilesGiveTheirReason) {
  // The file announces two tracks but holds one chunk with a 4-byte body, so it ends at byte 14 +
  // 8 + 4 = 26.
  Bytes twoAnnounced = test::header(1, 2, 96);
  test::append(twoAnnounced, test::chunk("MTrk", Track{}.end().bytes));
  Bytes longTrack = test::header(0, 1, 96);
  // The third argument of chunk sets the declared length (100), while only 4 body bytes follow.
  test::append(longTrack, test::chunk("MTrk", {0, 0xFF, 0x2F, 0}, 100));
  Bytes longUnknown = test::header(0, 1, 96);
  test::append(longUnknown, test::chunk("JUNK", {1, 2}, 9));
  Bytes cutChunkHeader = test::header(0, 1, 96);
  // Three bytes of a chunk header end the file at byte 14 + 3 = 17, before any track is complete.
  test::append(cutChunkHeader, {'M', 'T', 'r'});

  // Tracks are numbered from 1, and byte positions count from the start of the file. A one-track
  // body starts at byte 22, so the status after a one-byte delta is at 23. A running-status
  // message is reported where its first data byte is, as in the case at byte 27.
  const std::vector<Malformed> cases = {
      {"empty", {}, "not a Standard MIDI File (it does not begin with an MThd chunk)"},
      {"not MIDI",
       {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D', 0, 0},
       "not a Standard MIDI File (it does not begin with an MThd chunk)"},
      {"truncated header", headerWith(6, {0, 0}),
       "the file ends inside its header (10 bytes, a header takes 14)"},
      {"short header chunk", headerWith(4, {0, 0, 0, 1, 0, 96}),
       "the header chunk is 4 bytes long (at least 6)"},
      {"long header chunk", headerWith(100, {0, 0, 0, 1, 0, 96}),
       "the header chunk claims 100 bytes but only 6 follow"},
      {"format 2", test::header(2, 1, 96),
       "format 2 (independent sequences) is not supported, only formats 0 and 1"},
      {"format 7", test::header(7, 1, 96), "unknown format 7 (only formats 0 and 1 are read)"},
      {"missing track", twoAnnounced, "the file ends after 1 of 2 tracks, at byte 26"},
      {"cut chunk header", cutChunkHeader, "the file ends after 0 of 1 tracks, at byte 17"},
      {"track chunk too long", longTrack,
       "track 1's chunk at byte 14 claims 100 bytes but only 4 follow"},
      {"unknown chunk too long", longUnknown,
       "a chunk of unknown type at byte 14 claims 9 bytes but only 2 follow"},
      {"delta runs past the end", oneTrack({0x81, 0x80}),
       "track 1 ends inside the delta time at byte 22"},
      {"delta of five bytes", oneTrack({0x81, 0x81, 0x81, 0x81, 0x00}),
       "track 1: the delta time at byte 22 is longer than four bytes"},
      {"delta without event", oneTrack({0x00}), "track 1 ends inside an event at byte 22"},
      {"data byte without status", oneTrack({0x00, 0x3C, 0x40}),
       "track 1: data byte 0x3C at byte 23 has no status byte before it"},
      {"cut note-on", oneTrack({0x00, 0x90, 0x3C}),
       "track 1 ends inside a note-on message at byte 23"},
      {"cut running-status note", oneTrack({0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E}),
       "track 1 ends inside a note-on message at byte 27"},
      {"cut controller", oneTrack({0x00, 0xB0, 0x07}),
       "track 1 ends inside a controller message at byte 23"},
      {"cut program change", oneTrack({0x00, 0xC0}),
       "track 1 ends inside a program change message at byte 23"},
      {"status inside a message", oneTrack({0x00, 0x90, 0x3C, 0x90}),
       "track 1: byte 0x90 at byte 25 inside a note-on message is not a data byte"},
      {"cut meta type", oneTrack({0x00, 0xFF}), "track 1 ends inside a meta event at byte 23"},
      {"meta longer than the track", oneTrack({0x00, 0xFF, 0x01, 0x05, 'a'}),
       "track 1: the meta event at byte 23 needs 5 bytes of data but the track has 1 left"},
      {"cut sysex length", oneTrack({0x00, 0xF0, 0x83}),
       "track 1 ends inside the length of a system-exclusive message at byte 24"},
      {"sysex longer than the track", oneTrack({0x00, 0xF0, 0x04, 0x7E, 0xF7}),
       "track 1: the system-exclusive message at byte 23 needs 4 bytes of data but the track "
       "has 2 left"},
      {"real-time status", oneTrack({0x00, 0xF8}),
       "track 1: status byte 0xF8 at byte 23 is not allowed in a MIDI file"},
  };
  for (const Malformed& c : cases) {
    EXPECT_EQ(readError(c.bytes), c.error) << c.name;
  }
}

TEST(MidiFile, NamesTheTrackThatIsMalformed) {
  Track good, bad;
  good.on(0, 0, 60, 100).off(96, 0, 60).end();
  // This note-on on channel index 1 has only one data byte, and no end-of-track event follows.
  bad.event(0, {0x91, 0x3C});
  const Bytes bytes = test::midiFile(1, 96, {good, bad});
  // The second chunk starts after the header (14) and the first chunk (8 + its body).
  const size_t second = 14 + 8 + good.bytes.size() + 8;
  // The failing message starts one byte past the start of the second track's body, after its
  // one-byte delta.
  EXPECT_EQ(readError(bytes),
            "track 2 ends inside a note-on message at byte " + std::to_string(second + 1));
}

}  // namespace
}  // namespace qlt::authoring
