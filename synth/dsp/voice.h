// One note of the synthesizer: three oscillators, two filters with routing and balance, a
// distortion and a DC blocker, two envelopes and two LFOs, panned into its channel's buffer.
// Which voice plays which note, and when a voice is freed, is the synthesizer's business.
#pragma once

#include <cstdint>
#include <span>

#include "synth/dsp/dc_filter.h"
#include "synth/dsp/distortion.h"
#include "synth/dsp/envelope.h"
#include "synth/dsp/filter.h"
#include "synth/dsp/lfo.h"
#include "synth/dsp/oscillator.h"
#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

enum class FilterRouting : int32_t { Single = 0, Serial = 1, Parallel = 2 };

struct SynthVoice {
  int32_t note;       // note number of the current note
  float velocity;     // note-on velocity, 0 … 127
  bool gate;          // true while the key is held, false after note-off
  float ampRamp;      // current amplitude of the per-sample ramp
  float ampRampStep;  // ramp increment per sample in the current block
  float transpose;    // semitones
  // FilterRouting, kept as the rounded parameter: any value but 0 and 2 (a raw patch byte up
  // to 255) runs the filters in series, so not every value is an enumerator.
  int32_t routing;
  float panLeft;
  float panRight;
  float filter1Gain;  // parallel routing gains
  float filter2Gain;
  // What note-on resets: 0 nothing, 1 oscillator phases, 2 everything. The rounded parameter
  // (0 … 255) as it is: every nonzero value resets the phases.
  int32_t noteReset;
  Oscillator osc1, osc2, osc3;
  Filter filter1, filter2;
  Envelope env1, env2;  // env1 is the loudness
  Lfo lfo1, lfo2;
  Distortion distortion;
  DcFilter dcFilter;
};

// Initialises every unit; the LFOs' random generators start from the two seeds.
void init(SynthVoice& voice, uint32_t lfo1Seed, uint32_t lfo2Seed);

// Applies the 59 voice parameter values (patch bytes plus modulation, 0 … 128).
void set(SynthVoice& voice, std::span<const float, VoiceParams::kCount> params,
         const SynthRates& rates);

// Steps the envelopes and LFOs by one block and sets the amplitude ramp towards the new
// loudness.
void advanceBlock(SynthVoice& voice, const SynthRates& rates);

// True once the loudness envelope is off: the voice may be freed.
bool isFinished(const SynthVoice& voice);

// The block-long buffers a voice renders with, all owned by the synthesizer instance.
struct VoiceBuffers {
  float* voiceBuffer;    // mono work buffer
  float* voiceBuffer2;   // mono work buffer of the parallel routing
  float* channelBuffer;  // stereo: the voice adds its output here
  const float* auxBusA;  // stereo: what lower channels sent this block
  const float* auxBusB;
};

// Renders one block of `frames` frames and adds it, panned, into the channel buffer: the
// signal chain into buffers.voiceBuffer, then the mix.
void render(SynthVoice& voice, const VoiceBuffers& buffers, uint32_t frames,
            const SynthRates& rates);

// The voice's signal chain for one block, into its own mono buffer `mono`: the oscillators,
// the filters by routing (`second` is the parallel routing's work buffer), the distortion and
// the DC filter. Returns false when the block is not finite: the voice's signal units are then
// cleared and the block must not be mixed (the envelopes run on).
bool renderChain(SynthVoice& voice, float* mono, float* second, uint32_t frames,
                 const float* auxBusA, const float* auxBusB, const SynthRates& rates);

// The stages of the chain, for a caller that runs the filters and the DC filter of several
// voices side by side. In order: renderOscillators; filter2 from mono into second (parallel
// routing only); filter1 in place; combineParallel (parallel routing) or filter2 in place
// (serial routing); the distortion; the DC filter; finishChain.
void renderOscillators(SynthVoice& voice, float* mono, uint32_t frames, const float* auxBusA,
                       const float* auxBusB);
// True when an oscillator plays an aux bus: the chain then needs what the lower channels sent
// this block. Any other chain may run before every channel strip.
bool readsAuxBuses(const SynthVoice& voice);
bool isParallel(const SynthVoice& voice);
bool isSerial(const SynthVoice& voice);
// mono = second × filter2 gain + mono × filter1 gain.
void combineParallel(const SynthVoice& voice, float* mono, const float* second, uint32_t frames);
// The finite check that ends the chain: false (and the signal units cleared) for a block that
// must not be mixed.
bool finishChain(SynthVoice& voice, const float* mono, uint32_t frames);

// Adds a block the chain rendered into `mono` to the stereo channel buffer, panned, under the
// loudness ramp.
void mix(SynthVoice& voice, const float* mono, float* channelBuffer, uint32_t frames);

// Starts note `note` (0 … 127) with velocity `velocity` (1 … 127).
void noteOn(SynthVoice& voice, int32_t note, int32_t velocity, const SynthRates& rates);

// Releases the key: the envelopes enter their release at the next block.
void noteOff(SynthVoice& voice);

}  // namespace qlt
