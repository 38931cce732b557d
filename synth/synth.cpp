#include "synth/synth.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

#include "synth/dsp/voice_lanes.h"
#include "synth/fp_mode.h"
#include "synth/midi.h"
#include "synth/patch.h"

namespace qlt {

// initialise clears the instance byte by byte, so it must stay a plain record.
static_assert(std::is_trivially_copyable_v<Synth>);
static_assert(std::is_standard_layout_v<Synth>);
// The modulation sources 1 … 7 read a channel's controllers at the index of their number.
static_assert(static_cast<int>(ModSource::Controller1) == ChannelState::kFirstController);

namespace {

// Status bytes with a meaning of their own: the end of a message block and the system reset.
constexpr uint8_t kEndOfBlock = 0xFD;
constexpr uint8_t kSystemReset = 0xFF;

// Computes one block of blockLength frames into mainMix.
void renderBlock(Synth& synth) {
  const uint32_t n = synth.rates.blockLength;
  std::memset(synth.mainMix, 0, sizeof(float) * 2 * n);
  std::memset(synth.auxBusA, 0, sizeof(float) * 2 * n);
  std::memset(synth.auxBusB, 0, sizeof(float) * 2 * n);
  std::memset(synth.reverbBus, 0, sizeof(float) * n);
  std::memset(synth.delayBus, 0, sizeof(float) * n);

  const ChannelBuses buses{synth.mainMix, synth.auxBusA, synth.auxBusB, synth.reverbBus,
                           synth.delayBus};
  // Every sounding voice renders its signal chain into its own buffer; each channel then mixes
  // its voices in voice order, so that the sums into the channel buffer run as one voice after
  // the other. The chains of voices whose oscillators read no aux bus depend on nothing this
  // block's strips make: they run first, all channels together, so that more voices share each
  // group of lanes. The others run with their channel, once the lower channels have sent.
  bool mixable[Synth::kVoices];
  const auto renderVoiceChains = [&synth, &mixable, n](auto&& selected) {
    SynthVoice* voices[Synth::kVoices];
    float* mono[Synth::kVoices];
    float* second[Synth::kVoices];
    bool chainMixable[Synth::kVoices];
    int index[Synth::kVoices];
    int count = 0;
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] < 0 || !selected(v)) continue;
      voices[count] = &synth.voices[v];
      mono[count] = synth.voiceMono[v];
      second[count] = synth.voiceSecond[v];
      index[count] = v;
      ++count;
    }
    renderChains(voices, mono, second, chainMixable, count, n, synth.auxBusA, synth.auxBusB,
                 synth.rates, synth.laneWidth, synth.laneBlock);
    for (int i = 0; i < count; ++i) mixable[index[i]] = chainMixable[i];
  };
  renderVoiceChains([&synth](int v) { return !readsAuxBuses(synth.voices[v]); });

  for (int ch = 0; ch < kChannelCount; ++ch) {
    bool hasVoice = false;
    for (int v = 0; v < Synth::kVoices && !hasVoice; ++v) hasVoice = synth.voiceChannel[v] == ch;
    if (!hasVoice) {
      // The strip does not run: its effect states stand still until a voice returns.
      synth.channelMeters[ch][0] = 0.0f;
      synth.channelMeters[ch][1] = 0.0f;
      continue;
    }
    std::memset(synth.channelBuffer, 0, sizeof(float) * 2 * n);
    renderVoiceChains([&synth, ch](int v) {
      return synth.voiceChannel[v] == ch && readsAuxBuses(synth.voices[v]);
    });
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == ch && mixable[v]) {
        mix(synth.voices[v], synth.voiceMono[v], synth.channelBuffer, n);
      }
    }
    if (ch == kSpeechChannel) render(synth.speech, synth.channelBuffer, n);
    render(synth.channels[ch], synth.channelBuffer, buses, n, synth.voiceBuffer, synth.rates);
    updateMeter(synth.channelMeters[ch], synth.channelBuffer, n, synth.meterMode);
  }
  const MasterBusBuffers masterBuffers{synth.mainMix, synth.reverbBus, synth.delayBus,
                                       synth.voiceBuffer};
  render(synth.master, masterBuffers, n, synth.globalParameters, synth.rates, synth.meterMode);
}

// Starts a new block: the control work of every voice, channel and the speech synthesizer,
// then the block's audio.
void startBlock(Synth& synth) {
  for (int v = 0; v < Synth::kVoices; ++v) {
    if (synth.voiceChannel[v] < 0) continue;
    refreshVoiceParameters(synth, v);
    advanceBlock(synth.voices[v], synth.rates);
    if (isFinished(synth.voices[v])) synth.voiceChannel[v] = -1;
  }
  for (int ch = 0; ch < kChannelCount; ++ch) refreshChannelParameters(synth, ch);
  tick(synth.speech);
  synth.blockFramesLeft = synth.rates.blockLength;
  renderBlock(synth);
}

}  // namespace

void Synth::initialise(Synth& synth, const uint8_t* patchBank, uint32_t patchBankSize,
                       uint32_t sampleRate) {
  const bool seedFixed = synth.seedFixed;
  const uint32_t seedFirst = synth.seedFirst;
  const int32_t laneChoice = synth.laneChoice;
  std::memset(static_cast<void*>(&synth), 0, sizeof synth);
  synth.seedFixed = seedFixed;
  synth.seedFirst = seedFirst;
  synth.seedState = seedFirst;
  synth.laneChoice = laneChoice;
  synth.laneWidth = usableLaneWidth(laneChoice);
  synth.sampleRate = sampleRate;
  synth.rates = ratesFor(sampleRate);
  set(synth.speech, sampleRate);
  synth.patchBank = patchBank;
  synth.patchBankSize = patchBankSize;
  for (int v = 0; v < kVoices; ++v) {
    synth.voiceChannel[v] = -1;
    const uint32_t lfo1Seed = nextSeed(synth);
    const uint32_t lfo2Seed = nextSeed(synth);
    init(synth.voices[v], lfo1Seed, lfo2Seed);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    synth.channelState[ch][ChannelState::kLastController] = ChannelState::kLastControllerStart;
    attach(synth.channels[ch].chorus, synth.channelDelayLines[ch][0],
           synth.channelDelayLines[ch][1], static_cast<int32_t>(kChorusLine - 1));
    init(synth.channels[ch]);
  }
  attach(synth.master.delay, synth.masterDelayLines[0], synth.masterDelayLines[1],
         static_cast<int32_t>(kMasterDelayLine - 1));
  init(synth.master);
  init(synth.speech);
}

void Synth::setGlobals(Synth& synth, const uint8_t* globals) {
  for (int i = 0; i < GlobalParams::kCount; ++i) {
    synth.globalParameters[i] = static_cast<float>(globals[i]);
  }
  set(synth.master, synth.globalParameters, synth.rates);
}

void Synth::setSpeechTexts(Synth& synth, const uint8_t* const* texts) {
  setTexts(synth.speech, texts);
}

// Messages are status bytes (kind in the high nibble, channel in the low one) followed by data
// bytes, with running status: data bytes after a complete message form another message of the
// same kind. Data bytes are taken by count, whatever their value, so a byte with bit 7 set in
// a data position is consumed as data. The running status lives in the instance and carries
// over from one call to the next.
//
// A block ends at a 0xFD in a status position. Because 0xFD is also a valid data byte, the
// caller passes the block's length as well: a message that would run past it ends the block,
// so a block cut short never leads the parser past its end.
void Synth::processMessages(Synth& synth, const uint8_t* messages, uint32_t length) {
  FpModeGuard fpMode;
  const uint8_t* p = messages;
  const uint8_t* const end = messages + length;
  for (;;) {
    if (p >= end) return;
    const uint8_t byte = *p;
    if (byte & 0x80) {
      if (byte == kEndOfBlock) return;
      synth.runningStatus = byte;
      ++p;
    }
    if (!(synth.runningStatus & 0x80)) return;  // no status since initialise or a reset
    const int channel = synth.runningStatus & 0x0F;
    const uint32_t kind = synth.runningStatus >> 4;
    const std::ptrdiff_t dataBytes = kind == 0xC || kind == 0xD ? 1 : kind < 0xF ? 2 : 0;
    if (end - p < dataBytes) return;
    switch (kind) {
      case 0x8:
        noteOff(synth, channel, p[0]);
        p += 2;
        break;
      case 0x9:
        if (p[1] == 0) {
          noteOff(synth, channel, p[0]);
        } else {
          noteOn(synth, channel, p[0], p[1]);
        }
        p += 2;
        break;
      case 0xA:  // polyphonic key pressure: ignored
      case 0xE:  // pitch bend: ignored
        p += 2;
        break;
      case 0xB:
        controlChange(synth, channel, p[0], p[1]);
        p += 2;
        break;
      case 0xC:
        programChange(synth, channel, p[0] & 0x7F);
        p += 1;
        break;
      case 0xD:  // channel pressure: ignored
        p += 1;
        break;
      default:  // 0xF0..0xFF
        if (synth.runningStatus == kSystemReset) {
          // System reset: back to the state right after initialise, running status included,
          // so any data bytes that follow end the block.
          initialise(synth, synth.patchBank, synth.patchBankSize, synth.sampleRate);
        } else {
          // Other system messages carry no data the engine uses. Data bytes after one are
          // skipped up to the next status byte; taking them as further system messages would
          // never move past them.
          while (p < end && !(*p & 0x80)) ++p;
        }
        break;
    }
  }
}

void Synth::render(Synth& synth, float* out, int32_t frames, float* outRight, uint32_t add) {
  FpModeGuard fpMode;
  while (frames > 0) {
    if (synth.blockFramesLeft == 0) startBlock(synth);
    const uint32_t n =
        static_cast<uint32_t>(frames) < synth.blockFramesLeft ? frames : synth.blockFramesLeft;
    const float* src = synth.mainMix + 2 * (synth.rates.blockLength - synth.blockFramesLeft);
    if (outRight == nullptr) {
      if (add) {
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] += src[i];
      } else {
        std::memcpy(out, src, sizeof(float) * 2 * n);
      }
      out += 2 * n;
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        if (add) {
          out[i] += src[2 * i];
          outRight[i] += src[2 * i + 1];
        } else {
          out[i] = src[2 * i];
          outRight[i] = src[2 * i + 1];
        }
      }
      out += n;
      outRight += n;
    }
    frames -= static_cast<int32_t>(n);
    synth.blockFramesLeft -= n;
  }
}

void Synth::setMeterMode(Synth& synth, uint32_t mode) {
  synth.meterMode = mode == 0 ? MeterMode::Peak : MeterMode::MeanSquare;
}

void Synth::channelLevels(const Synth& synth, int channel, float& left, float& right) {
  left = synth.channelMeters[channel][0];
  right = synth.channelMeters[channel][1];
}

void Synth::masterLevels(const Synth& synth, float& left, float& right) {
  left = synth.master.meter[0];
  right = synth.master.meter[1];
}

void Synth::voiceCounts(const Synth& synth, uint32_t counts[kChannelCount + 1]) {
  for (int i = 0; i <= kChannelCount; ++i) counts[i] = 0;
  for (int v = 0; v < kVoices; ++v) {
    const int32_t ch = synth.voiceChannel[v];
    if (ch < 0) continue;
    ++counts[ch];
    ++counts[kChannelCount];
  }
}

void Synth::channelPrograms(const Synth& synth, uint32_t programs[kChannelCount]) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    programs[ch] = synth.channelState[ch][ChannelState::kProgram];
  }
}

uint32_t Synth::instanceSize() { return sizeof(Synth); }

uint32_t Synth::blockLength(const Synth& synth) { return synth.rates.blockLength; }

SpeechSynth& Synth::speechSynth(Synth& synth) { return synth.speech; }

void Synth::fixSeeds(Synth& synth, uint32_t seed) {
  synth.seedFixed = true;
  synth.seedFirst = seed;
  synth.seedState = seed;
}

int Synth::setLaneWidth(Synth& synth, int width) {
  synth.laneChoice = width;
  synth.laneWidth = usableLaneWidth(width);
  return synth.laneWidth;
}

uint32_t nextSeed(Synth& synth) {
  if (synth.seedFixed) {
    const uint32_t seed = synth.seedState;
    synth.seedState = synth.seedState * 1664525u + 1013904223u;
    return seed;
  }
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<uint32_t>(__rdtsc());
#else
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace qlt
