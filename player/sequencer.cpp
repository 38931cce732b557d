#include "player/sequencer.h"

#include <cstring>

#include "player/event_stream.h"
#include "synth/constants.h"
#include "synth/synth.h"

namespace qlt {

namespace {

// The tempo factor is microseconds per quarter note × this (the output rate ÷ 100); the tick
// divisor's 10000 makes up the rest of the 10^6 µs a second.
uint32_t tempoFactorScale(const Sequencer& sequencer) { return sequencer.sampleRate / 100; }

// Ticks are 32-bit and wrap like the unsigned sums they are; a wrapped, negative tick ends
// the song like any tick that is not ahead.
int32_t addTicks(int32_t tick, uint32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(tick) + delta);
}

// Delta time of the event whose plane-0 byte is at `p`, in a stream of `count` events.
uint32_t readDelta(const uint8_t* p, int32_t count) {
  return eventDelta(p, static_cast<size_t>(count));
}

// A pending tick is offered to the next tick when nothing is pending yet or it is earlier.
void offer(SequencerState& state, int32_t tick) {
  if (state.nextTick == -1 || tick < state.nextTick) state.nextTick = tick;
}

void flushMessages(Sequencer& sequencer, Synth& synth) {
  MessageBuffer& buffer = sequencer.messages;
  buffer.bytes[buffer.length++] = 0xFD;
  if (sequencer.tap.deliver) {
    sequencer.tap.deliver(sequencer.tap.context, buffer.bytes, buffer.length);
  }
  Synth::processMessages(synth, buffer.bytes, buffer.length);
  buffer.length = 0;
}

// Writes one message, leaving out the status byte when it repeats the step's last one.
void writeMessage(Sequencer& sequencer, Synth& synth, uint8_t status, const uint8_t* data,
                  int dataCount) {
  MessageBuffer& buffer = sequencer.messages;
  // Room for the status, two data bytes and the closing 0xFD; otherwise hand over what is
  // there first. Parts are cut between messages only.
  if (buffer.length + 4 > MessageBuffer::kCapacity) flushMessages(sequencer, synth);
  if (status != sequencer.lastStatus) {
    buffer.bytes[buffer.length++] = status;
    sequencer.lastStatus = status;
  }
  for (int i = 0; i < dataCount; ++i) buffer.bytes[buffer.length++] = data[i];
}

// Emits the cursor's event due at the current tick; with `all`, every event due there.
[[gnu::noinline]] void emitDue(Sequencer& sequencer, Synth& synth, StreamCursor& cursor,
                               int32_t count, int planes, uint8_t status, int controller,
                               bool all) {
  const int32_t tick = sequencer.state.currentTick;
  do {
    uint8_t data[3];
    int n = 0;
    if (controller) data[n++] = static_cast<uint8_t>(controller);
    for (int k = 0; k < planes; ++k) {
      const uint8_t difference = valueDifference(cursor.position, static_cast<size_t>(count), k);
      cursor.values[k] = static_cast<uint8_t>(cursor.values[k] + difference);
      data[n++] = cursor.values[k];
    }
    writeMessage(sequencer, synth, status, data, n);
    ++cursor.index;
    ++cursor.position;
    if (cursor.index < count)
      cursor.pendingTick = addTicks(tick, readDelta(cursor.position, count));
  } while (all && cursor.index < count && cursor.pendingTick == tick);
}

// One stream's part of a step: its due events, then the offer of its pending tick. Most
// streams have nothing due at a given step, so that check stays inline.
inline void playStream(Sequencer& sequencer, Synth& synth, StreamCursor& cursor, int32_t count,
                       int planes, uint8_t status, int controller, bool all) {
  if (cursor.index >= count) return;  // exhausted
  if (cursor.pendingTick == sequencer.state.currentTick) {
    emitDue(sequencer, synth, cursor, count, planes, status, controller, all);
    if (cursor.index >= count) return;
  }
  // A pending tick of 0 is never offered during a step: a second event at tick 0 in one
  // non-note stream is never emitted.
  if (cursor.pendingTick > 0) offer(sequencer.state, cursor.pendingTick);
}

}  // namespace

void rewind(Sequencer& sequencer, const ModuleDescription& module, Synth& synth) {
  SequencerState& state = sequencer.state;
  state.currentTick = 0;
  state.nextTick = -1;
  state.tempoIndex = 0;
  state.nextTempoTick = 0;
  if (module.tempo.count > 0) {
    state.nextTempoTick =
        static_cast<int32_t>(readDelta(module.image + module.tempo.start, module.tempo.count));
    offer(state, state.nextTempoTick);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& channel = module.channels[ch];
    if (channel.streams[kNoteStream].count == 0) continue;  // never read
    for (int kind = 0; kind < kStreamKinds; ++kind) {
      const StreamInfo& stream = channel.streams[kind];
      StreamCursor& cursor = sequencer.cursors[ch][kind];
      cursor.position = module.image + stream.start;
      cursor.index = 0;
      cursor.values[0] = cursor.values[1] = 0;
      cursor.pendingTick = 0;
      if (stream.count > 0) {
        // At rewind even a pending tick of 0 is offered.
        cursor.pendingTick = static_cast<int32_t>(readDelta(cursor.position, stream.count));
        offer(state, cursor.pendingTick);
      }
    }
  }
  state.tempoFactor = static_cast<uint32_t>(kDefaultTempo) * tempoFactorScale(sequencer);
  state.sampleRemainder = 0;
  sequencer.messages.length = 0;
  sequencer.lastStatus = 0;

  Synth::initialise(synth, module.image + module.patchBankStart,
                    static_cast<uint32_t>(module.patchBankSize), sequencer.sampleRate);
  // The synthesizer reads 22 global bytes; a shorter block reads as if the rest were 0.
  uint8_t globals[GlobalParams::kCount] = {};
  const int32_t globalsBytes =
      module.globalsSize < GlobalParams::kCount ? module.globalsSize : GlobalParams::kCount;
  std::memcpy(globals, module.image + module.globalsStart, static_cast<size_t>(globalsBytes));
  Synth::setGlobals(synth, globals);
  Synth::setSpeechTexts(synth, module.speechTexts);
}

bool advance(Sequencer& sequencer, const ModuleDescription& module, Synth& synth) {
  SequencerState& state = sequencer.state;
  state.currentTick = state.nextTick;
  state.nextTick = -1;
  sequencer.messages.length = 0;
  sequencer.lastStatus = 0;
  if (state.currentTick < 0) state.currentTick = 0;
  const int32_t tick = state.currentTick;

  // At most one tempo event per step; its time-signature bytes are not used.
  const int32_t tempoCount = module.tempo.count;
  if (state.tempoIndex < tempoCount && tick == state.nextTempoTick) {
    const uint8_t* track = module.image + module.tempo.start;
    const int32_t tempo =
        trackTempo(track, static_cast<size_t>(tempoCount), static_cast<size_t>(state.tempoIndex));
    state.tempoFactor = static_cast<uint32_t>(tempo) * tempoFactorScale(sequencer);
    ++state.tempoIndex;
    if (state.tempoIndex < tempoCount) {
      state.nextTempoTick = addTicks(tick, readDelta(track + state.tempoIndex, tempoCount));
    }
  }
  if (state.nextTempoTick > 0 && state.tempoIndex < tempoCount) offer(state, state.nextTempoTick);

  // Per channel: program, controllers 1 to 7, pitch bend, then every note due.
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const ChannelInfo& channel = module.channels[ch];
    if (channel.streams[kNoteStream].count == 0) continue;
    StreamCursor* cursors = sequencer.cursors[ch];
    const uint8_t c = static_cast<uint8_t>(ch);
    playStream(sequencer, synth, cursors[kProgramStream], channel.streams[kProgramStream].count, 1,
               0xC0 | c, 0, false);
    for (int number = 1; number <= 7; ++number) {
      const int kind = kControllerStream1 + number - 1;
      playStream(sequencer, synth, cursors[kind], channel.streams[kind].count, 1, 0xB0 | c, number,
                 false);
    }
    playStream(sequencer, synth, cursors[kPitchBendStream], channel.streams[kPitchBendStream].count,
               2, 0xE0 | c, 0, false);
    playStream(sequencer, synth, cursors[kNoteStream], channel.streams[kNoteStream].count, 2,
               0x90 | c, 0, true);
  }
  flushMessages(sequencer, synth);
  return state.nextTick > 0 && state.nextTick <= module.lastTick;
}

void samplesUntil(int32_t toTick, int32_t fromTick, uint32_t factor, uint32_t divisor,
                  uint32_t& remainder, int32_t& samples) {
  const int64_t ticks = int64_t{toTick} - int64_t{fromTick};
  if (ticks <= 0 || divisor == 0) {
    // No later tick, or no tick length (parse rejects a zero divisor): no samples.
    samples = 0;
    return;
  }
  // ticks < 2^32 and factor < 2^32: the product fits 64 bits.
  const uint64_t product = static_cast<uint64_t>(ticks) * factor;
  uint64_t quotient = product / divisor;
  const uint32_t rest = static_cast<uint32_t>(product % divisor);
  const uint32_t sum = remainder + rest;
  if (sum < rest) ++quotient;  // the accumulator wrapped past 2^32
  remainder = sum;
  // The clamp: the player counts frames in signed 32 bits.
  samples = quotient > 2147483647u ? 2147483647 : static_cast<int32_t>(quotient);
}

}  // namespace qlt
