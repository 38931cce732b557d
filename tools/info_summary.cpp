#include "tools/info_summary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "player/event_stream.h"
#include "synth/dsp/filter.h"
#include "synth/dsp/oscillator.h"
#include "synth/little_endian.h"
#include "synth/parameter_layout.h"

namespace qlt::tool {

namespace {

constexpr double kMicrosecondsPerMinute = 60000000.0;

// The synthesizer turns a program byte into a program number by its low seven bits.
constexpr uint8_t kProgramMask = 0x7F;
// The oscillator's wave is its mode byte's low three bits.
constexpr int kWaveMask = 7;

// The bytes per tempo event before its signature planes: three delta planes and the tempo.
constexpr size_t kTempoBytesBeforeSignature = kDeltaPlanes + 4;

// Walks a stream of `count` events at `stream` in tick order up to `lastTick`, calling `visit`
// with each event's tick and value plane `plane` (the running sum of its differences).
template <typename Visit>
void walkStream(const uint8_t* stream, int32_t count, int plane, int64_t lastTick, Visit visit) {
  const size_t n = static_cast<size_t>(count);
  int64_t tick = 0;
  uint8_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    tick += eventDelta(stream + i, n);
    if (tick > lastTick) return;
    value = static_cast<uint8_t>(value + valueDifference(stream + i, n, plane));
    visit(tick, value);
  }
}

// The patch program `program` plays, found as the synthesizer finds it: through the bank's map
// entry, and only when the whole patch lies inside the bank.
std::optional<PatchSummary> patchOf(const ModuleDescription& module, int program) {
  const uint8_t* bank = module.image + module.patchBankStart;
  const uint64_t size = module.patchBankSize > 0 ? static_cast<uint64_t>(module.patchBankSize) : 0;
  const uint64_t entry = 4 * static_cast<uint64_t>(program);
  if (entry + 4 > size) return std::nullopt;
  const uint64_t offset = readU32(bank + entry);
  if (offset + PatchLayout::kModulationEntries > size) return std::nullopt;
  const uint8_t* patch = bank + offset;
  const uint64_t entryBytes =
      PatchLayout::kModulationEntrySize * uint64_t{patch[PatchLayout::kModulationCount]};
  if (offset + PatchLayout::kModulationEntries + entryBytes > size) return std::nullopt;

  PatchSummary summary;
  summary.polyphony = patch[PatchLayout::kPolyphony];
  for (int first : {VoiceParams::kOsc1, VoiceParams::kOsc2, VoiceParams::kOsc3}) {
    const int wave = patch[first + OscillatorParams::kWave] & kWaveMask;
    if (wave != static_cast<int>(OscMode::Off)) summary.oscillators.push_back(wave);
  }
  for (int first : {VoiceParams::kFilter1, VoiceParams::kFilter2}) {
    const int mode = patch[first + FilterParams::kMode];
    // A mode beyond the designs renders as a bypass.
    if (mode > static_cast<int>(FilterMode::Bypass) &&
        mode <= static_cast<int>(FilterMode::LadderHighPass)) {
      summary.filters.push_back(mode);
    }
  }
  return summary;
}

void noteTempo(ModuleSummary& summary, int32_t tempo) {
  const std::optional<double> bpm = beatsPerMinute(tempo);
  if (!bpm) return;
  summary.minBpm = summary.minBpm ? std::min(*summary.minBpm, *bpm) : *bpm;
  summary.maxBpm = summary.maxBpm ? std::max(*summary.maxBpm, *bpm) : *bpm;
}

void summarizeTempo(const ModuleDescription& module, int64_t lastTick, ModuleSummary& summary) {
  const size_t count = static_cast<size_t>(module.tempo.count);
  const uint8_t* track = module.image + module.tempo.start;
  // Until the first tempo event the song plays at the default tempo, in 4/4.
  int32_t startTempo = kDefaultTempo;
  TimeSignature startSignature;
  if (count == 0 || eventDelta(track, count) > 0) noteTempo(summary, kDefaultTempo);
  int64_t tick = 0;
  for (size_t i = 0; i < count; ++i) {
    tick += eventDelta(track + i, count);
    if (tick > lastTick) break;
    const int32_t tempo = trackTempo(track, count, i);
    const uint8_t* signature = track + kTempoBytesBeforeSignature * count + i;
    const TimeSignature s{signature[0], signature[count]};
    if (i == 0 && tick == 0) {
      startTempo = tempo;
      startSignature = s;
      summary.timeSignatures.push_back(s);
    }
    noteTempo(summary, tempo);
    if (summary.timeSignatures.empty()) summary.timeSignatures.push_back(startSignature);
    if (std::find(summary.timeSignatures.begin(), summary.timeSignatures.end(), s) ==
        summary.timeSignatures.end()) {
      summary.timeSignatures.push_back(s);
    }
  }
  if (summary.timeSignatures.empty()) summary.timeSignatures.push_back(startSignature);
  summary.startBpm = beatsPerMinute(startTempo);
}

void summarizeChannel(const ModuleDescription& module, int channel, int64_t lastTick,
                      ChannelSummary& summary) {
  const ChannelInfo& info = module.channels[channel];
  const StreamInfo& notes = info.streams[kNoteStream];
  const StreamInfo& programs = info.streams[kProgramStream];
  // A channel without notes stores nothing else and plays nothing.
  if (notes.count == 0) return;
  constexpr int kVelocityPlane = 1;
  int64_t firstNote = -1;
  walkStream(module.image + notes.start, notes.count, kVelocityPlane, lastTick,
             [&](int64_t tick, uint8_t velocity) {
               if (firstNote < 0) firstNote = tick;
               if (velocity != 0) ++summary.noteOns;
             });
  std::vector<int> played;
  const auto use = [&played](int program) {
    if (std::find(played.begin(), played.end(), program) == played.end()) {
      played.push_back(program);
    }
  };
  bool changed = false;
  walkStream(module.image + programs.start, programs.count, 0, lastTick,
             [&](int64_t tick, uint8_t program) {
               // Within a step a channel's program changes before its notes sound.
               if (!changed && firstNote >= 0 && firstNote < tick) use(0);
               changed = true;
               use(program & kProgramMask);
             });
  // Every channel starts on program 0.
  if (!changed && firstNote >= 0) use(0);
  for (int program : played) summary.programs.push_back({program, patchOf(module, program)});
}

}  // namespace

std::optional<double> beatsPerMinute(int32_t tempo) {
  if (tempo <= 0) return std::nullopt;
  return kMicrosecondsPerMinute / tempo;
}

ModuleSummary summarize(const ModuleDescription& module) {
  ModuleSummary summary;
  // Tick 0 always plays, whatever the last tick says.
  const int64_t lastTick = std::max<int64_t>(module.lastTick, 0);
  summarizeTempo(module, lastTick, summary);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    ChannelSummary& channel = summary.channels[ch];
    summarizeChannel(module, ch, lastTick, channel);
    if (module.channels[ch].streams[kNoteStream].count > 0) ++summary.channelsUsed;
    summary.noteOns += channel.noteOns;
  }
  for (int k = 0; k < module.textCount && k < kSpeechTableSize; ++k) {
    if (module.speechTexts[k]) {
      summary.texts.emplace_back(reinterpret_cast<const char*>(module.speechTexts[k]));
    }
  }
  return summary;
}

std::string formatBpm(double bpm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", bpm);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string formatSignature(const TimeSignature& signature) {
  return std::to_string(signature.numerator) + "/" + std::to_string(signature.denominator);
}

const char* oscillatorName(int wave) {
  static const char* const kNames[] = {"off",   "tri-saw", "pulse", "sine",
                                       "noise", "FM",      "aux A", "aux B"};
  return kNames[wave & kWaveMask];
}

const char* filterName(int mode) {
  static const char* const kNames[] = {"bypass", "low-pass", "band-pass",       "high-pass",
                                       "notch",  "peak",     "ladder low-pass", "ladder high-pass"};
  return mode >= 0 && mode <= static_cast<int>(FilterMode::LadderHighPass) ? kNames[mode]
                                                                           : kNames[0];
}

std::string describePatch(const std::optional<PatchSummary>& patch) {
  if (!patch) return "none: the bank holds no patch for this program";
  std::string out;
  for (size_t i = 0; i < patch->oscillators.size(); ++i) {
    out += (i ? " + " : "") + std::string(oscillatorName(patch->oscillators[i]));
  }
  if (out.empty()) out = "no oscillator";
  for (int mode : patch->filters) out += std::string(", ") + filterName(mode);
  out += ", " + std::to_string(patch->polyphony) + (patch->polyphony == 1 ? " voice" : " voices");
  return out;
}

}  // namespace qlt::tool
