// make-fuzz-corpus OUT SOURCE [MODULE...]: writes the fuzz targets' seed corpora into
// OUT/module, OUT/json, OUT/midi and OUT/speech from the project's own material: the modules
// named on the command line (the demo song, the example module), modules shaped like those the
// tests build, the demo's JSON form (SOURCE/assets/demo.json) and the JSON dumps of the modules,
// MIDI files like those the import tests write and the modules imported from them, and the
// speech texts of them all. fuzz/make-corpus runs it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "authoring/import_bank.h"
#include "authoring/midi_file.h"
#include "authoring/midi_import.h"
#include "authoring/module_decoder.h"
#include "authoring/module_encoder.h"
#include "authoring/module_json_writer.h"
#include "authoring/module_model.h"
#include "synth/constants.h"
#include "synth/patch.h"
#include "synth/speech/speech_tables.h"
#include "tests/support/midi_writer.h"
#include "tests/support/module_builder.h"
#include "tests/support/patch_bank_builder.h"

namespace {

namespace fs = std::filesystem;
using qlt::test::Bytes;
using qlt::test::ModuleBuilder;
using qlt::test::TestPatch;
using qlt::test::Track;

// Prints the error under the program's name and exits with status 1; main's usage error exits with
// 2 instead.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "make-fuzz-corpus: %s\n", what.c_str());
  std::exit(1);
}

// A file that cannot be opened ends the program rather than becoming an empty seed.
Bytes readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) die(path.string() + ": cannot read");
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Writes the seeds of one target, each under its name; identical contents are written once.
struct Corpus {
  // main creates this directory before any add.
  fs::path folder;
  // The contents written so far, stored as strings of their bytes, so that the same bytes under
  // another name are skipped.
  std::set<std::string> written{};

  void add(const std::string& name, const Bytes& bytes) {
    // emplace returns false for contents seen before, whatever their name, so the first name given
    // to those bytes is the one kept.
    if (!written.emplace(bytes.begin(), bytes.end()).second) return;
    std::ofstream file(folder / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both end the program.
    if (!file) die((folder / name).string() + ": cannot write");
  }
  // Text seeds go through the byte overload, so JSON and speech texts share its duplicate check.
  void add(const std::string& name, const std::string& text) {
    add(name, Bytes(text.begin(), text.end()));
  }
};

// Parameter bytes from a fixed pseudo-random sequence: patches that reach many of the
// synthesizer's modes at once.
uint32_t nextRandom(uint32_t& state) {
  // A linear congruential step; the low 8 bits, which repeat with short periods in such a
  // generator, are dropped, so results stay below 2^24. From state 0 the state becomes 1013904223
  // and the result 3960563.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Sources a modulation entry can name: velocity … the note.
constexpr uint32_t kModSourceCount = static_cast<uint32_t>(qlt::ModSource::Note) + 1;

// The seed is a local copy advanced in place, so the same seed gives the same parameter bytes and
// polyphony.
TestPatch randomPatch(uint32_t seed) {
  TestPatch p;
  // Every parameter byte gets a value from 0 to 127, the range of a MIDI data byte.
  for (uint8_t& value : p.parameters) value = static_cast<uint8_t>(nextRandom(seed) % 128);
  // Adding 1 keeps polyphony between 1 and 16, never zero.
  p.polyphony = static_cast<uint8_t>(1 + nextRandom(seed) % 16);
  for (int m = 0; m < 4; ++m) {
    p.modulate(static_cast<uint8_t>(nextRandom(seed) % kModSourceCount),
               static_cast<uint8_t>(nextRandom(seed) % 128),
               static_cast<uint8_t>(nextRandom(seed) % qlt::PatchLayout::kParameterCount));
  }
  return p;
}

// Modules shaped like those the player's and the synthesizer's tests build.
std::map<std::string, Bytes> builtModules() {
  std::map<std::string, Bytes> modules;

  // A speech-channel module with two notes, controllers 4 and 5, and two texts.
  ModuleBuilder speech;
  constexpr int kSpeech = qlt::kSpeechChannel;
  // Key 60 gets velocity 0 at tick 96, the same tick key 64 starts, so an end and a start share a
  // tick.
  speech.note(kSpeech, 0, 60, 100).note(kSpeech, 96, 60, 0).note(kSpeech, 96, 64, 90);
  speech.note(kSpeech, 192, 64, 0);
  speech.controller(kSpeech, 4, 0, 64).controller(kSpeech, 4, 96, 1);
  speech.controller(kSpeech, 5, 100, 20);
  speech.patchBank = qlt::test::buildPatchBank({randomPatch(1)});
  speech.texts = {"ah", "shh"};
  speech.lastTick = 192;
  modules["speech-two-texts.qlt"] = speech.build();

  // Three patches on channels 0 to 2, with tempo changes, a signature in the second tempo entry,
  // controllers 1 to 7, pitch bends and a program change mid-song.
  ModuleBuilder patches;
  patches.timeDivision = 48;
  patches.tempoAt(0, 600000).tempoAt(96, 300000).tempoAt(150, 1000000);
  patches.tempo[1].signature[0] = 3;
  patches.patchBank = qlt::test::buildPatchBank({randomPatch(2), randomPatch(3), randomPatch(4)});
  for (int ch = 0; ch < 3; ++ch) {
    patches.program(ch, 0, static_cast<uint8_t>(ch));
    for (int i = 0; i < 6; ++i) {
      // Each channel's notes start 4 ticks after the previous channel's: channel 2's fourth note
      // (i = 3) starts at 24 * 3 + 8 = 80 and ends at 100.
      const int64_t t = 24 * i + 4 * ch;
      patches.note(ch, t, static_cast<uint8_t>(36 + 12 * ch + i), 100)
          .note(ch, t + 20, static_cast<uint8_t>(36 + 12 * ch + i), 0);
    }
    // Controller c gets value 18 * c at tick 8 * c, so controller 7 gets 126 at tick 56.
    for (int c = 1; c <= 7; ++c) patches.controller(ch, c, 8 * c, static_cast<uint8_t>(18 * c));
    patches.pitchBend(ch, 10, 0, 64).pitchBend(ch, 60, 127, 127).pitchBend(ch, 100, 0, 0);
  }
  // Switches channel 1 to the third patch at tick 80, while that channel's notes run on until tick
  // 144.
  patches.program(1, 80, 2);
  patches.lastTick = 200;
  modules["patches-modulation-controllers.qlt"] = patches.build();

  ModuleBuilder chords;
  TestPatch few = randomPatch(5);
  few.polyphony = 2;
  chords.patchBank = qlt::test::buildPatchBank({randomPatch(6), few});
  chords.program(1, 0, 1);
  // 24 simultaneous notes per channel exceed any polyphony randomPatch gives (at most 16) and
  // channel 1's 2, so voices must be stolen.
  for (int k = 0; k < 24; ++k) {
    chords.note(0, 0, static_cast<uint8_t>(30 + 3 * k), 127)
        .note(1, 0, static_cast<uint8_t>(40 + k), 80);
  }
  // Channel 1's notes end at tick 50 and channel 0's at 300, though the calls alternate between
  // the two channels.
  for (int k = 0; k < 24; ++k) {
    chords.note(0, 300, static_cast<uint8_t>(30 + 3 * k), 0)
        .note(1, 50, static_cast<uint8_t>(40 + k), 0);
  }
  chords.lastTick = 400;
  modules["chords-voice-stealing.qlt"] = chords.build();

  // Raw bytes where built structures would go: 30 bytes of 77 as globals, a three-byte bank not
  // made by buildPatchBank, and a speech size of 9000 with two short texts.
  ModuleBuilder raw;
  raw.globals = Bytes(30, 77);
  raw.patchBank = {1, 2, 3};
  raw.texts = {"ah", "oh"};
  raw.speechSize = 9000;
  raw.note(2, 0, 60, 100).note(2, 96, 60, 0);
  raw.lastTick = 96;
  modules["raw-globals-bank-speech.qlt"] = raw.build();

  // Boundary values: time division 1, tempo values 1 and 0x7FFFFFFF, notes at tick 0xFFFFFF and
  // the largest int32 as last tick.
  ModuleBuilder extremes;
  extremes.timeDivision = 1;
  extremes.tempoAt(0, 1).tempoAt(3, 0x7FFFFFFF);
  extremes.patchBank = qlt::test::buildPatchBank({randomPatch(7)});
  extremes.note(0, 0, 127, 127).note(0, 1, 0, 1).note(0, 0xFFFFFF, 0, 0).note(0, 0xFFFFFF, 127, 0);
  extremes.lastTick = 0x7FFFFFFF;
  modules["extreme-tempo-and-ticks.qlt"] = extremes.build();

  std::vector<uint8_t> empty;
  std::string error;
  // The default ModuleModel gives the smallest module encode writes; if it cannot be encoded, the
  // program ends.
  if (!qlt::authoring::encode(qlt::authoring::ModuleModel{}, empty, error)) die(error);
  modules["empty.qlt"] = empty;
  return modules;
}

// MIDI files of every shape the reader knows: formats, running status, tempo maps, all sixteen
// channels, channel 16, SMPTE time, events the import drops, an unknown chunk.
void addShapeMidiFiles(std::map<std::string, Bytes>& files) {
  using qlt::test::midiFile;

  Track running;
  // {64, 90} has no status byte, so the reader must reuse the preceding 0x90 (running status).
  running.tempo(0, 600000).program(0, 0, 20).event(0, {0x90, 60, 100}).event(0, {64, 90});
  // {60, 0} and {64, 0} are running-status note-ons with velocity 0, which MIDI treats as
  // note-offs.
  running.event(96, {60, 0}).event(0, {64, 0}).event(0, {0x91, 48, 70}).event(192, {0x81, 48, 0});
  running.end(10);
  files["format0-running-status.mid"] = midiFile(0, 96, {running});

  Track tempo, one, two;
  // Meta 0x58 is a time signature; in this format 1 file the tempo and signature live only on the
  // first track.
  tempo.tempo(0, 500000).tempo(192, 400000).meta(192, 0x58, "\x06\x03\x24\x08").end(600);
  one.on(0, 0, 64, 80).on(96, 0, 60, 90).off(96, 0, 60).off(0, 0, 64).end();
  // Key 67 gets no note-off before the track ends.
  two.on(0, 0, 60, 100).off(96, 0, 60).on(0, 0, 67, 60).end(104);
  files["format1-tempo-map-held-note.mid"] = midiFile(1, 96, {tempo, one, two});

  std::vector<Track> channels(qlt::kChannelCount);
  for (int c = 0; c < qlt::kChannelCount; ++c) {
    // Channel c gets program 8 * c and key 40 + c, starting 10 * c ticks in, so channel 15 plays
    // key 55 at tick 150 with program 120.
    channels[c].program(0, c, 8 * c).on(static_cast<uint32_t>(10 * c), c, 40 + c, 100);
    channels[c].off(10, c, 40 + c).end();
  }
  files["all-sixteen-channels.mid"] = midiFile(1, 120, channels);

  Track moved;
  moved.on(0, 0, 50, 100).on(0, 1, 50, 100);
  // Channel index 15, the sixteenth, gets a program, a volume controller (7) and a note, after
  // notes on channels 0 and 1.
  moved.program(0, 15, 100).controller(0, 15, 7, 90).on(0, 15, 72, 110).off(96, 15, 72).end();
  files["channel16-moves.mid"] = midiFile(0, 96, {moved});

  Track smpte;
  smpte.on(0, 0, 60, 100).off(40, 0, 60).end();
  // A division with its top bit set means SMPTE timing in standard MIDI files, not ticks per
  // quarter.
  files["smpte-division.mid"] = midiFile(0, 0xE728, {smpte});

  Track dropped;
  // Meta 0x03 is a track name and 0x59 a key signature.
  dropped.meta(0, 0x03, "Piano").meta(0, 0x59, std::string("\x00\x00", 2));
  dropped.controller(0, 0, 64, 127).controller(0, 0, 10, 30).controller(0, 0, 74, 64);
  // 0xA0 is polyphonic aftertouch and 0xD0 channel pressure, which takes one data byte; 0xF0 and
  // 0xF7 below are the two SysEx forms.
  dropped.event(0, {0xA0, 60, 10}).event(0, {0xD0, 5});
  dropped.event(0, {0xF0, 0x02, 0x01, 0xF7}).event(0, {0xF7, 0x01, 0x02});
  dropped.meta(0, 0x06, "verse").meta(0, 0x51, std::string("\x00\x00\x00", 3));
  dropped.program(0, 3, 10).controller(0, 3, 7, 80);
  // Channel index 9 is the General MIDI drum channel.
  dropped.program(0, 9, 5).on(0, 9, 36, 100).on(0, 0, 60, 100).end(96);
  files["dropped-events.mid"] = midiFile(0, 96, {dropped});

  // An unknown chunk before the track, and a track that ends without an end-of-track event.
  Track open;
  open.on(0, 2, 55, 90).off(48, 2, 55);
  Bytes unknown = qlt::test::header(0, 1, 96);
  // An unknown chunk type must be skipped by its length, so the MTrk chunk after it is still
  // found.
  qlt::test::append(unknown, qlt::test::chunk("XYZW", {1, 2, 3}));
  qlt::test::append(unknown, qlt::test::chunk("MTrk", open.bytes));
  files["unknown-chunk-no-end-of-track.mid"] = unknown;
}

// MIDI files with lyrics: lyric events, karaoke text, syllables on fast notes.
void addLyricMidiFiles(std::map<std::string, Bytes>& files) {
  using qlt::test::midiFile;
  Track words, melody, accompaniment;
  words.tempo(0, 500000).end();
  // Each lyric comes with delta 0 before its note-on, so each syllable falls on its note's start
  // tick.
  melody.lyric(96, "Hel-").on(0, 3, 60, 100).off(96, 3, 60);
  melody.lyric(0, "lo ").on(0, 3, 62, 100).off(96, 3, 62);
  melody.lyric(0, "world").on(0, 3, 64, 100).off(192, 3, 64).end();
  accompaniment.on(0, 1, 48, 80).off(96, 1, 48).on(0, 1, 43, 80).off(192, 1, 43).end();
  files["lyrics-hello-world.mid"] = midiFile(1, 96, {words, melody, accompaniment});

  Track karaoke, tune;
  // Text events beginning with @K and @T are karaoke markers; the later text events carry the
  // syllables at 96-tick steps.
  karaoke.text(0, "@KMIDI KARAOKE FILE").text(0, "@TBirthday");
  karaoke.text(96, "Hap").text(96, "py").text(96, " birth").text(96, "day").end();
  tune.on(96, 0, 60, 100).on(96, 0, 62, 100).on(96, 0, 64, 100).on(96, 0, 65, 100);
  tune.off(96, 0, 65).end();
  files["karaoke-text-lyrics.mid"] = midiFile(1, 96, {karaoke, tune});

  Track fastTempo, fast;
  fastTempo.tempo(0, 500000).tempo(96, 250000).end();
  // Each note lasts 12 ticks and the next lyric follows 12 ticks after its off, so notes start at
  // 24, 48, … 144, across the tempo change at tick 96.
  for (int i = 0; i < 6; ++i)
    fast.lyric(i == 0 ? 24 : 12, "we").on(0, 0, 60 + i, 100).off(12, 0, 60 + i);
  fast.end(12);
  files["lyrics-on-fast-notes.mid"] = midiFile(1, 96, {fastTempo, fast});
}

// Drums, bass, piano chords, a string pad and a sung melody, as the band test plays them.
Bytes bandWithSinger() {
  // q is the number of ticks per quarter and is also passed as the file's division.
  constexpr uint32_t q = 480;
  Track bandTempo, drums, bass, piano, lead;
  bandTempo.tempo(0, 500000).end();
  for (int beat = 0; beat < 8; ++beat) {
    // Each beat starts q - 60 after the previous beat's offs at 60 ticks, so beats are 480 ticks
    // apart; keys 36 and 38 alternate, each with 42.
    drums.on(beat == 0 ? 0 : q - 60, 9, beat % 2 == 0 ? 36 : 38, 110).on(0, 9, 42, 80);
    drums.off(60, 9, beat % 2 == 0 ? 36 : 38).off(0, 9, 42);
  }
  drums.end();
  const int roots[] = {45, 41};
  bass.program(0, 1, 33);
  piano.program(0, 2, 0).program(0, 3, 48).controller(0, 3, 7, 80);
  for (int bar = 0; bar < 2; ++bar) {
    for (int beat = 0; beat < 4; ++beat)
      bass.on(bar + beat == 0 ? 0 : 80, 1, roots[bar], 100).off(400, 1, roots[bar]);
    // The root an octave up, its major third and its fifth: for root 45 that is 57, 61 and 64.
    const int chord[] = {roots[bar] + 12, roots[bar] + 16, roots[bar] + 19};
    for (const int k : chord) piano.on(0, 2, k, 80).on(0, 3, k + 12, 70);
    // Each chord lasts 4 * q, one bar, on channel 2 and an octave higher on channel 3.
    piano.off(4 * q, 2, chord[0]).off(0, 2, chord[1]).off(0, 2, chord[2]);
    piano.off(0, 3, chord[0] + 12).off(0, 3, chord[1] + 12).off(0, 3, chord[2] + 12);
  }
  bass.end();
  piano.end();
  const char* syllables[] = {"Twin-", "kle ", "twin-", "kle "};
  const int keys[] = {72, 72, 79, 79};
  lead.program(0, 4, 73);
  for (int i = 0; i < 4; ++i)
    lead.lyric(i == 0 ? 4 * q : 30, syllables[i]).on(0, 4, keys[i], 100).off(q - 30, 4, keys[i]);
  lead.end();
  return qlt::test::midiFile(1, q, {bandTempo, drums, bass, piano, lead});
}

// MIDI files like those the import's tests write.
std::map<std::string, Bytes> midiFiles() {
  std::map<std::string, Bytes> files;
  addShapeMidiFiles(files);
  addLyricMidiFiles(files);
  files["band-with-singer.mid"] = bandWithSinger();
  return files;
}

// The phoneme names of the speech synthesizer, each with a duration factor, and the two waits.
std::string everyPhoneme() {
  std::string text;
  // The factor cycles from 1 to 4 (phoneme 5 gets 2), every eighth name ends with '!' instead of a
  // space, and the loop stops one entry short of kSpeechPhonemes.
  for (int p = 0; p < qlt::kSpeechPhonemes - 1; ++p) {
    text += std::to_string(1 + p % 4) + qlt::kSpeechPhonemeTable[p].name + (p % 8 == 7 ? "!" : " ");
  }
  return text + "_";
}

// Drops the directory and the last extension: "demo.qlt" gives "demo".
std::string stem(const std::string& name) { return fs::path(name).stem().string(); }

}  // namespace

int main(int argc, char** argv) {
  // OUT and SOURCE are required; modules are optional.
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-fuzz-corpus OUT SOURCE [MODULE...]\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path source = argv[2];
  // Duplicate detection is per folder, so the same bytes may appear in two targets' corpora.
  Corpus modules{out / "module"}, json{out / "json"}, midi{out / "midi"}, speech{out / "speech"};
  for (const Corpus* c : {&modules, &json, &midi, &speech}) fs::create_directories(c->folder);

  std::map<std::string, Bytes> moduleFiles = builtModules();
  // Modules named on the command line are keyed by file name, so one named like a built module
  // replaces it.
  for (int a = 3; a < argc; ++a)
    moduleFiles[fs::path(argv[a]).filename().string()] = readBytes(argv[a]);

  qlt::authoring::ImportBank bank;
  std::string error;
  // Reading, importing or encoding any seed MIDI file ends the program on failure, so every one of
  // them must import.
  if (!qlt::authoring::builtInImportBank(bank, error)) die(error);
  for (const auto& [name, bytes] : midiFiles()) {
    midi.add(name, bytes);
    qlt::authoring::MidiFile file;
    qlt::authoring::ModuleModel model;
    qlt::authoring::ImportReport report;
    Bytes module;
    if (!qlt::authoring::readMidiFile(bytes.data(), bytes.size(), file, error) ||
        !qlt::authoring::importMidi(file, bank, model, report, error) ||
        !qlt::authoring::encode(model, module, error)) {
      die(name + ": " + error);
    }
    // Each MIDI seed also yields a module seed, e.g. "imported-band-with-singer.qlt".
    moduleFiles["imported-" + stem(name) + ".qlt"] = module;
  }

  // Added before any dump, so if a dump has the same bytes, the name demo.json is the one kept.
  json.add("demo.json", readBytes(source / "assets" / "demo.json"));
  // The map is ordered by name, so modules and the seeds derived from them are added in name
  // order.
  for (const auto& [name, bytes] : moduleFiles) {
    modules.add(name, bytes);
    qlt::authoring::ModuleModel model;
    std::vector<std::string> notes;
    if (!qlt::authoring::decode(bytes.data(), bytes.size(), model, notes, error))
      die(name + ": " + error);
    // The demo's dump is its JSON form again.
    if (stem(name) != "demo") json.add(stem(name) + ".json", qlt::authoring::toJsonText(model));
    // Each text of a module becomes its own speech seed, numbered from 0: a module with two texts
    // gives "-text0.txt" and "-text1.txt".
    for (size_t t = 0; t < model.texts.size(); ++t) {
      speech.add(stem(name) + "-text" + std::to_string(t) + ".txt", model.texts[t]);
    }
  }
  speech.add("every-phoneme.txt", everyPhoneme());
  // The explicit length 24 keeps the embedded NUL, where a constructor without a length would
  // stop: 21 characters, the NUL, then "ah".
  speech.add("two-texts.txt", std::string("h eh l 2ow  w er l d \0ah", 24));
  return 0;
}
