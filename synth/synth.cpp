#include "synth/synth.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

#include "synth/dsp/math.h"
#include "synth/fp_mode.h"
#include "synth/master_bus.h"
#include "synth/patch.h"

namespace qlt {

// initialise clears the instance byte by byte, so it must stay a plain record.
static_assert(std::is_trivially_copyable_v<Synth>);
static_assert(std::is_standard_layout_v<Synth>);

namespace {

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
  const VoiceBuffers voiceBuffers{synth.voiceBuffer, synth.voiceBuffer + Synth::kMaxBlock,
                                  synth.channelBuffer, synth.auxBusA, synth.auxBusB};
  for (int ch = 0; ch < Synth::kChannels; ++ch) {
    bool hasVoice = false;
    for (int v = 0; v < Synth::kVoices && !hasVoice; ++v) hasVoice = synth.voiceChannel[v] == ch;
    if (!hasVoice) {
      // The strip does not run: its effect states stand still until a voice returns.
      synth.channelMeters[ch][0] = 0.0f;
      synth.channelMeters[ch][1] = 0.0f;
      continue;
    }
    std::memset(synth.channelBuffer, 0, sizeof(float) * 2 * n);
    for (int v = 0; v < Synth::kVoices; ++v) {
      if (synth.voiceChannel[v] == ch) {
        render(synth.voices[v], voiceBuffers, n, synth.rates);
      }
    }
    if (ch == 15) SpeechSynth::render(synth.speech, synth.channelBuffer, n);
    render(synth.channels[ch], synth.channelBuffer, buses, n, synth.voiceBuffer, synth.rates);
    updateChannelMeter(synth, ch, n);
  }
  renderMasterBus(synth, n);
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
  for (int ch = 0; ch < Synth::kChannels; ++ch) refreshChannelParameters(synth, ch);
  SpeechSynth::tick(synth.speech);
  synth.blockFramesLeft = synth.rates.blockLength;
  renderBlock(synth);
}

}  // namespace

void Synth::initialise(Synth& synth, const uint8_t* patchBank, uint32_t patchBankSize,
                       uint32_t sampleRate) {
  const uint32_t seedFixed = synth.seedFixed, seedFirst = synth.seedFirst;
  std::memset(static_cast<void*>(&synth), 0, sizeof synth);
  synth.seedFixed = seedFixed;
  synth.seedFirst = seedFirst;
  synth.seedState = seedFirst;
  synth.sampleRate = sampleRate;
  synth.rates = ratesFor(sampleRate);
  SpeechSynth::setSampleRate(synth.speech, sampleRate);
  synth.patchBank = patchBank;
  synth.patchBankSize = patchBankSize;
  for (int v = 0; v < kVoices; ++v) {
    synth.voiceChannel[v] = -1;
    const uint32_t lfo1Seed = nextSeed(synth);
    const uint32_t lfo2Seed = nextSeed(synth);
    init(synth.voices[v], lfo1Seed, lfo2Seed);
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    synth.channelState[ch][7] = 127;
    attach(synth.channels[ch].chorus, synth.channelDelayLines[ch][0],
           synth.channelDelayLines[ch][1], static_cast<int32_t>(kChorusLine - 1));
    init(synth.channels[ch]);
  }
  init(synth.reverb);
  attach(synth.masterDelay, synth.masterDelayLines[0], synth.masterDelayLines[1],
         static_cast<int32_t>(kMasterDelayLine - 1));
  init(synth.masterDelay);
  SpeechSynth::init(synth.speech);
  init(synth.masterCompressor);
  init(synth.masterDcFilter);
}

void Synth::setGlobals(Synth& synth, const uint8_t* globals) {
  for (int i = 0; i < kGlobalParameters; ++i) {
    synth.globalParameters[i] = static_cast<float>(globals[i]);
  }
  configureMasterBus(synth);
}

void Synth::setSpeechTexts(Synth& synth, const uint8_t* const* texts) {
  SpeechSynth::setTexts(synth.speech, texts);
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

void Synth::setMeterMode(Synth& synth, uint32_t mode) { synth.meterMode = mode; }

void Synth::channelLevels(const Synth& synth, int channel, float& left, float& right) {
  left = synth.channelMeters[channel][0];
  right = synth.channelMeters[channel][1];
}

void Synth::masterLevels(const Synth& synth, float& left, float& right) {
  left = synth.masterMeter[0];
  right = synth.masterMeter[1];
}

void Synth::voiceCounts(const Synth& synth, uint32_t counts[17]) {
  for (int i = 0; i <= kChannels; ++i) counts[i] = 0;
  for (int v = 0; v < kVoices; ++v) {
    const int32_t ch = synth.voiceChannel[v];
    if (ch < 0) continue;
    ++counts[ch];
    ++counts[kChannels];
  }
}

void Synth::channelPrograms(const Synth& synth, uint32_t programs[16]) {
  for (int ch = 0; ch < kChannels; ++ch) programs[ch] = synth.channelState[ch][0];
}

uint32_t Synth::instanceSize() { return sizeof(Synth); }

uint32_t Synth::blockLength(const Synth& synth) { return synth.rates.blockLength; }

SpeechSynth& Synth::speechSynth(Synth& synth) { return synth.speech; }

void Synth::fixSeeds(Synth& synth, uint32_t seed) {
  synth.seedFixed = 1;
  synth.seedFirst = seed;
  synth.seedState = seed;
}

uint32_t Synth::nextSeed(Synth& synth) {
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
