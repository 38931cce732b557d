#include "synth/midi.h"

#include <cstddef>

#include "synth/fp_mode.h"
#include "synth/synth.h"

namespace qlt {

// Notes, controllers and programs do not reach the voices yet.
void noteOff(Synth&, int, uint8_t) {}
void noteOn(Synth&, int, uint8_t, uint8_t) {}
void controlChange(Synth&, int, uint8_t, uint8_t) {}
void programChange(Synth&, int, uint8_t) {}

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
      if (byte == 0xFD) return;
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
        if (synth.runningStatus == 0xFF) {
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

}  // namespace qlt
