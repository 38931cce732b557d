// The synthesizer instance: one self-contained record that holds every voice, channel, effect,
// delay line and work buffer. The host provides the record and passes it to each operation;
// nothing is allocated after that. The engine takes no locks and is not re-entrant: the host
// serialises initialise, setGlobals, setSpeechTexts, processMessages and render.
#pragma once

#include <cstdint>

#include "synth/constants.h"
#include "synth/dsp/lanes.h"
#include "synth/dsp/voice.h"
#include "synth/fx/channel_strip.h"
#include "synth/master_bus.h"
#include "synth/parameter_layout.h"
#include "synth/rates.h"
#include "synth/speech/speech_synth.h"

namespace qlt {

// One channel's program and controllers as the messages left them: byte kProgram holds the
// program, and controllers 1 … 7 sit at the index of their own number, so that the controller
// messages and the modulation sources 1 … 7 address the same bytes.
struct ChannelState {
  static constexpr int kProgram = 0;
  static constexpr int kFirstController = 1;
  static constexpr int kLastController = 7;             // survives a program change
  static constexpr uint8_t kLastControllerStart = 127;  // its value after initialise
  static constexpr int kSize = 8;
};

struct Synth {
  static constexpr int kVoices = 64;
  static constexpr uint32_t kMaxBlock = 280;  // frames the work buffers hold
  static constexpr uint32_t kChorusLine = 2048;
  static constexpr uint32_t kMasterDelayLine = 32768;

  const uint8_t* patchBank;  // the module's patch bank, kept by reference
  uint32_t patchBankSize;    // its size in bytes: nothing outside it is ever read
  uint32_t runningStatus;    // last status byte seen by processMessages; 0 = none yet
  uint32_t allocationCounter;
  uint32_t sampleRate;                // Hz, as initialise got it; a system reset reuses it
  int32_t voiceChannel[kVoices];      // 0..15, or −1 for a free voice
  uint32_t voiceStamp[kVoices];       // allocationCounter when the voice was last allocated
  uint32_t lastVoice[kChannelCount];  // most recently allocated voice of each channel
  uint32_t blockFramesLeft;           // frames of the current block not yet delivered
  uint8_t channelState[kChannelCount][ChannelState::kSize];
  float voiceParameters[kVoices][VoiceParams::kCount];
  SynthVoice voices[kVoices];
  float channelParameters[kChannelCount][ChannelParams::kCount];
  SynthChannel channels[kChannelCount];
  float globalParameters[GlobalParams::kCount];
  MasterBus master;
  // The delay rings of the master bus (256 KiB) and of the channels' choruses live here, side
  // by side, and each delay unit points at its own: inside the master bus they would more
  // than double the size of its record.
  float masterDelayLines[2][kMasterDelayLine];
  float channelDelayLines[kChannelCount][2][kChorusLine];
  // Two block-long work buffers, one after the other: the compressors' scratch for a block of
  // level pairs, and the master bus's.
  float voiceBuffer[2 * kMaxBlock];
  // Each voice's own mono buffer and parallel-routing buffer: a channel's voices run their
  // signal chains first (several side by side), then mix in voice order.
  float voiceMono[kVoices][kMaxBlock];
  float voiceSecond[kVoices][kMaxBlock];
  // The lane-interleaved scratch of the voices' filters and DC filters run side by side.
  float laneBlock[kMaxBlock * kMaxLanes];
  float channelBuffer[kMaxBlock * 2];
  float reverbBus[kMaxBlock];
  float delayBus[kMaxBlock];
  float mainMix[kMaxBlock * 2];
  float auxBusA[kMaxBlock * 2];
  float auxBusB[kMaxBlock * 2];
  SpeechSynth speech;
  MeterMode meterMode;  // how the channel and master meters measure, as the host chose
  float channelMeters[kChannelCount][2];
  SynthRates rates;
  // Seeds for the LFOs' random generators come from the processor's free-running counter,
  // unless the host has fixed them (reproducible renders). The host's choice is kept across
  // initialise, which starts the fixed sequence again from its first seed.
  bool seedFixed;
  uint32_t seedFirst;
  uint32_t seedState;
  // How many voices run side by side (1, 4 or 8: see lanes.h); the host's choice, 0 for the
  // default, is kept across initialise.
  int32_t laneWidth;
  int32_t laneChoice;

  // Clears the instance and sets it up for `sampleRate` (at most 96468 Hz, so that a block
  // fits the work buffers) with the given patch bank, which must outlive the instance's use.
  static void initialise(Synth& synth, const uint8_t* patchBank, uint32_t patchBankSize,
                         uint32_t sampleRate);
  // Stores the 22 global parameter bytes and configures the master bus.
  static void setGlobals(Synth& synth, const uint8_t* globals);
  // Hands the speech synthesizer the first 64 entries of a table of zero-terminated texts.
  static void setSpeechTexts(Synth& synth, const uint8_t* const* texts);
  // Applies a block of MIDI-like messages ending with 0xFD; `length` is the block's size in
  // bytes, terminator included, and nothing beyond it is read.
  static void processMessages(Synth& synth, const uint8_t* messages, uint32_t length);
  // Renders `frames` stereo frames: interleaved into `out` when `outRight` is null, otherwise
  // left into `out` and right into `outRight`. With `add` nonzero the output is added to the
  // buffers, otherwise it replaces what they hold.
  static void render(Synth& synth, float* out, int32_t frames, float* outRight, uint32_t add);

  // Mode 0 makes the meters peak meters, any other mean-square meters (see MeterMode).
  static void setMeterMode(Synth& synth, uint32_t mode);
  static void channelLevels(const Synth& synth, int channel, float& left, float& right);
  static void masterLevels(const Synth& synth, float& left, float& right);
  // counts[ch]: voices assigned to channel ch; counts[16]: all assigned voices.
  static void voiceCounts(const Synth& synth, uint32_t counts[kChannelCount + 1]);
  static void channelPrograms(const Synth& synth, uint32_t programs[kChannelCount]);
  static uint32_t instanceSize();
  static uint32_t blockLength(const Synth& synth);
  static SpeechSynth& speechSynth(Synth& synth);
  // From now on, and again after every initialise, the seeds follow a fixed sequence that
  // starts from `seed`.
  static void fixSeeds(Synth& synth, uint32_t seed);
  // Runs `width` voices side by side from now on, and again after every initialise: 1 (each
  // voice on its own), 4 or 8, narrowed to what the processor runs; 0 returns to the default.
  // The sound is the same at every width. Returns the width in use.
  static int setLaneWidth(Synth& synth, int width);
};

// The next LFO seed: the free-running counter, or the next value of the fixed sequence.
uint32_t nextSeed(Synth& synth);

}  // namespace qlt
