/*
 * Shared helpers for the MIDI import tests. A nine-patch bank tags each patch with its own index
 * in lfo2Phase. importBytes and importError read and import bytes with that bank, and they report
 * failures through gtest expectations instead of return values. notes, patches and controller
 * flatten a channel's event streams into small tick/value arrays. patches maps each program change
 * through the model's bank back to that lfo2Phase tag, so it relies on the model carrying the bank
 * it was imported with. renderAll runs a player block by block and reports the peak sample, and
 * helloWorld is a short lyric song at 96 ticks per quarter.
 */
#include "tests/authoring/import_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "authoring/midi_file.h"
#include "authoring/module_encoder.h"
#include "authoring/parameter_names.h"

namespace qlt::authoring {

using test::Bytes;
using test::Track;

// The name must be in kPatchParameterNames, because the result of indexOf is dereferenced without
// a check.
int parameter(std::string_view name) { return *indexOf(kPatchParameterNames, name); }

ImportBank testBank() {
  ImportBank bank;
  for (int n = 0; n < 9; ++n) {
    Patch p;
    p.polyphony = 8;
    p.parameters[parameter("pan")] = 64;
    p.parameters[parameter("transpose")] = 64;
    p.parameters[parameter("osc1Wave")] = 1;
    p.parameters[parameter("osc1Level")] = 100;
    p.parameters[parameter("env1Sustain")] = 100;
    p.parameters[parameter("env1Release")] = 20;
    p.parameters[parameter("env1Depth")] = 127;
    p.parameters[parameter("filter1Cutoff")] = 100;
    p.parameters[parameter("channelVolume")] = 100;
    p.parameters[parameter("lfo2Phase")] = static_cast<uint8_t>(n);
    bank.bank.patches.push_back(p);
  }
  // For example, program 33 plays patch 2 and program 127 plays patch 7; patch 8 is reached only
  // through the percussion field.
  for (uint32_t program = 0; program < 128; ++program) bank.bank.programs.push_back(program / 16);
  bank.percussion = 8;
  return bank;
}

// The module is encoded only to check that encoding succeeds, then it is discarded; the caller
// gets the model and report as they were imported.
Imported importBytes(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  Imported out;
  EXPECT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  EXPECT_TRUE(importMidi(file, testBank(), out.model, out.report, error)) << error;
  std::vector<uint8_t> module;
  EXPECT_TRUE(encode(out.model, module, error)) << error;
  return out;
}

// Reading has to succeed so that the returned message comes from importMidi and not from the file
// reader.
std::string importError(const Bytes& bytes) {
  MidiFile file;
  std::string error;
  EXPECT_TRUE(readMidiFile(bytes.data(), bytes.size(), file, error)) << error;
  Imported out;
  EXPECT_FALSE(importMidi(file, testBank(), out.model, out.report, error));
  return error;
}

std::vector<Note> notes(const ModuleModel& m, int channel) {
  std::vector<Note> out;
  for (const ChannelEvent& e : m.channels[channel].notes) {
    out.push_back({e.tick, e.values[0], e.values[1]});
  }
  return out;
}

std::vector<Change> patches(const ModuleModel& m, int channel) {
  std::vector<Change> out;
  for (const ChannelEvent& e : m.channels[channel].programs) {
    const Bank& bank = *m.bank;
    EXPECT_LT(e.values[0], bank.programs.size());
    const Patch& patch = bank.patches[bank.programs[e.values[0]]];
    out.push_back({e.tick, patch.parameters[parameter("lfo2Phase")]});
  }
  return out;
}

std::vector<Change> controller(const ModuleModel& m, int channel, int number) {
  std::vector<Change> out;
  // The controller number is 1-based here: controller 7 reads controllers[6].
  for (const ChannelEvent& e : m.channels[channel].controllers[number - 1]) {
    out.push_back({e.tick, e.values[0]});
  }
  return out;
}

// The buffer holds 1024 interleaved stereo frames, and frames is rounded up to whole blocks:
// asking for 2000 renders 2048. The first non-finite sample ends the render at once with -1.
float renderAll(ModulePlayer& player, int64_t frames) {
  std::vector<float> buffer(2 * 1024);
  float peak = 0.0f;
  for (int64_t done = 0; done < frames; done += 1024) {
    render(player, buffer.data(), 1024, false);
    for (const float s : buffer) {
      if (!std::isfinite(s)) return -1.0f;
      peak = std::max(peak, std::fabs(s));
    }
  }
  return peak;
}

std::vector<Track> helloWorldTracks() {
  Track tempo, melody, accompaniment;
  tempo.tempo(0, 500000).end();
  // At 96 ticks a quarter, the syllables start at ticks 96, 192 and 288 on channel index 3. Each
  // lyric is written at the same tick as its note-on.
  melody.lyric(96, "Hel-").on(0, 3, 60, 100).off(96, 3, 60);
  melody.lyric(0, "lo ").on(0, 3, 62, 100).off(96, 3, 62);
  melody.lyric(0, "world").on(0, 3, 64, 100).off(192, 3, 64).end();
  // The accompaniment on channel index 1 plays 48 at 0, 43 from 96 to 288, and 48 again from 384
  // to 480, the tick where the melody ends.
  accompaniment.on(0, 1, 48, 80).off(96, 1, 48).on(0, 1, 43, 80).off(192, 1, 43);
  accompaniment.on(96, 1, 48, 80).off(96, 1, 48).end();
  return {tempo, melody, accompaniment};
}

Bytes helloWorld() { return test::midiFile(1, 96, helloWorldTracks()); }

}  // namespace qlt::authoring
