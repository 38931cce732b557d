// The event sequencer: turns a module's column-wise event streams into timed message blocks
// for the synthesizer, one step per pending tick. It reads the image in place, one event at a
// time, and allocates nothing.
#pragma once

#include <cstdint>

#include "player/module_format.h"
#include "synth/constants.h"

namespace qlt {

struct Synth;

struct SequencerState {
  int32_t currentTick;    // tick of the step being performed or last performed
  int32_t nextTick;       // earliest pending tick over all streams; −1 when none
  uint32_t tempoFactor;   // microseconds per quarter note × (output rate ÷ 100): 441 at 44100 Hz
  int32_t tempoIndex;     // tempo events consumed
  int32_t nextTempoTick;  // tick of the next tempo event
  uint32_t sampleRemainder;  // division remainders accumulated by samplesUntil
};

struct StreamCursor {
  const uint8_t* position;  // the next event's byte in plane 0
  int32_t index;            // events consumed
  int32_t pendingTick;      // tick of the next event
  uint8_t values[2];        // running value of each value plane
};

// One step's messages. A step writes at most 16 × 26 bytes for the non-note streams but up to
// 3 bytes for every note due at its tick, which has no bound but the file. The buffer is
// handed to the synthesizer whenever it fills, between two messages; the synthesizer keeps
// the running status from one part to the next.
struct MessageBuffer {
  static constexpr uint32_t kCapacity = 4096;
  uint8_t bytes[kCapacity];
  uint32_t length;
};

// Sees every part of a step's message block as it goes to the synthesizer, 0xFD included.
struct MessageTap {
  void (*deliver)(void* context, const uint8_t* bytes, uint32_t length) = nullptr;
  void* context = nullptr;
};

struct Sequencer {
  // The output rate in Hz that frame counts are in: set before rewind, which hands it to the
  // synthesizer. Time is counted in hundredths of it, so it must be a multiple of 100.
  uint32_t sampleRate = kOutputSampleRate;
  SequencerState state;
  StreamCursor cursors[kChannelCount][kStreamKinds];
  MessageBuffer messages;
  uint8_t lastStatus;  // last status byte written in the current step; 0 = none
  MessageTap tap;
};

// Puts every cursor and the clock back to the start of the song and re-initialises the
// synthesizer with the module's patch bank, global parameters and speech texts.
void rewind(Sequencer& sequencer, const ModuleDescription& module, Synth& synth);

// Performs one step: moves the clock to the next pending tick and sends the synthesizer every
// event due there. Returns false when this was the song's last step (no event pending any
// more, or the next one beyond the last tick).
bool advance(Sequencer& sequencer, const ModuleDescription& module, Synth& synth);

// Output samples between `fromTick` and `toTick`: (to − from) × factor ÷ divisor, with the
// remainder added to `remainder`; when that 32-bit sum wraps, one sample is added. The result
// is clamped to 2147483647 so that the player's 32-bit frame counters cannot overflow, and is
// 0 when `toTick` lies before `fromTick`.
void samplesUntil(int32_t toTick, int32_t fromTick, uint32_t factor, uint32_t divisor,
                  uint32_t& remainder, int32_t& samples);

// The divisor the player passes to samplesUntil: timeDivision × 10000, in 32 bits.
inline uint32_t tickDivisor(const ModuleDescription& module) {
  return static_cast<uint32_t>(module.timeDivision) * 10000u;
}

}  // namespace qlt
