/*
 * Turns a ModuleBuilder's events into a module image: header, tempo map, each channel's streams,
 * globals, patch bank and speech block, in that order. deltaOf turns ticks into non-negative
 * deltas, which putDeltaPlanes lays out one byte plane at a time, and event values follow as
 * running differences. build throws when a stream's ticks fall, and being const it may be called
 * again after more events are added.
 */
#include "tests/support/module_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qlt::test {

namespace {

// Delta from the previous tick, capped at 0xFFFFFF because putDeltaPlanes keeps only three bytes
// of it; ticks 0, 48, 96 give 0, 48, 48.
uint32_t deltaOf(int64_t tick, int64_t& previous) {
  const int64_t delta = tick - previous;
  if (delta < 0 || delta > 0xFFFFFF)
    throw std::invalid_argument("event tick out of order or too far");
  previous = tick;
  return static_cast<uint32_t>(delta);
}

void putDeltaPlanes(std::vector<uint8_t>& out, const std::vector<uint32_t>& deltas) {
  // Low bytes of all deltas come first, then the middle bytes, then the high bytes: deltas {300,
  // 5} give 2C 05, 01 00, 00 00.
  for (int shift = 0; shift < 24; shift += 8) {
    for (uint32_t d : deltas) out.push_back(static_cast<uint8_t>(d >> shift));
  }
}

}  // namespace

void putInt32(std::vector<uint8_t>& out, int32_t value) {
  // The unsigned cast keeps the two's complement bits, so -1 comes out as FF FF FF FF.
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

ModuleBuilder& ModuleBuilder::note(int channel, int64_t tick, uint8_t key, uint8_t velocity) {
  streams[channel][kNoteStream].push_back({tick, {key, velocity}});
  return *this;
}

ModuleBuilder& ModuleBuilder::program(int channel, int64_t tick, uint8_t value) {
  streams[channel][kProgramStream].push_back({tick, {value, 0}});
  return *this;
}

ModuleBuilder& ModuleBuilder::controller(int channel, int number, int64_t tick, uint8_t value) {
  // Controller numbers start at 1: number 1 goes to kControllerStream1.
  streams[channel][kControllerStream1 + number - 1].push_back({tick, {value, 0}});
  return *this;
}

ModuleBuilder& ModuleBuilder::pitchBend(int channel, int64_t tick, uint8_t first, uint8_t second) {
  streams[channel][kPitchBendStream].push_back({tick, {first, second}});
  return *this;
}

ModuleBuilder& ModuleBuilder::tempoAt(int64_t tick, int32_t microsecondsPerQuarter) {
  // Every tempo event gets the same three signature bytes.
  tempo.push_back({tick, microsecondsPerQuarter, {4, 4, 24}});
  return *this;
}

std::vector<uint8_t> ModuleBuilder::build() const {
  std::vector<uint8_t> out;
  putInt32(out, timeDivision);
  putInt32(out, lastTick);
  putInt32(out, static_cast<int32_t>(tempo.size()));
  {
    std::vector<uint32_t> deltas;
    int64_t previous = 0;
    // Tempo deltas start from tick 0, so a first event at tick 96 stores 96.
    for (const auto& e : tempo) deltas.push_back(deltaOf(e.tick, previous));
    putDeltaPlanes(out, deltas);
    for (const auto& e : tempo) putInt32(out, e.tempo);
    for (int k = 0; k < 3; ++k) {
      for (const auto& e : tempo) out.push_back(e.signature[k]);
    }
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    for (int kind = 0; kind < kStreamKinds; ++kind) {
      const auto& events = streams[ch][kind];
      putInt32(out, static_cast<int32_t>(events.size()));
      std::vector<uint32_t> deltas;
      int64_t previous = 0;
      // Each stream restarts from tick 0, independent of the others.
      for (const auto& e : events) deltas.push_back(deltaOf(e.tick, previous));
      putDeltaPlanes(out, deltas);
      // Values are stored as differences from the previous event's value, modulo 256.
      for (int k = 0; k < valuePlanes(kind); ++k) {
        uint8_t running = 0;
        for (const auto& e : events) {
          // Keys 60, 62, 60 are stored as 60, 2, 254.
          out.push_back(static_cast<uint8_t>(e.values[k] - running));
          running = e.values[k];
        }
      }
      // For such a channel, streams of every later kind are skipped entirely, even if events were
      // added to them.
      if (kind == kNoteStream && events.empty()) break;  // a channel without notes ends here
    }
  }
  putInt32(out, static_cast<int32_t>(globals.size()));
  out.insert(out.end(), globals.begin(), globals.end());
  putInt32(out, static_cast<int32_t>(patchBank.size()));
  out.insert(out.end(), patchBank.begin(), patchBank.end());

  std::vector<uint8_t> speech;
  // No speech bytes are written unless there are texts or a count override; the size field still
  // follows, as 0 unless speechSize says otherwise.
  if (!texts.empty() || textCount) {
    putInt32(speech, textCount.value_or(static_cast<int32_t>(texts.size())));
    // Offsets count from the block start, past the count and the table: texts "hi" and "yo" give
    // 12 and 15.
    int32_t offset = 4 + 4 * static_cast<int32_t>(texts.size());
    for (const auto& t : texts) {
      putInt32(speech, offset);
      offset += static_cast<int32_t>(t.size()) + 1;
    }
    for (const auto& t : texts) {
      speech.insert(speech.end(), t.begin(), t.end());
      speech.push_back(0);
    }
  }
  putInt32(out, speechSize.value_or(static_cast<int32_t>(speech.size())));
  out.insert(out.end(), speech.begin(), speech.end());
  return out;
}

std::string writeQuarterStepModule(const std::string& name, int seconds) {
  ModuleBuilder b;
  // Steps are 48 ticks apart, with velocity 100 on even steps and 0 on odd ones; two seconds give
  // eight events at ticks 0 … 336.
  for (int i = 0; i < 4 * seconds; ++i) b.note(0, 48 * i, 60, i % 2 ? 0 : 100);
  b.lastTick = 48 * (4 * seconds - 1);
  const auto bytes = b.build();
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace qlt::test
