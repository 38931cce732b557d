// Writes Standard MIDI Files byte by byte for tests: chunks, variable-length quantities and
// events, so that a test states exactly the bytes a file holds (malformed ones included).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace qlt::test {

using Bytes = std::vector<uint8_t>;

// A variable-length quantity: seven bits a byte, most significant first, bit 7 set on all
// bytes but the last.
inline Bytes vlq(uint32_t value) {
  Bytes out{static_cast<uint8_t>(value & 0x7F)};
  for (value >>= 7; value > 0; value >>= 7) {
    out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
  }
  return out;
}

inline void append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

inline Bytes bigEndian(uint32_t value, int bytes) {
  Bytes out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

// A chunk: its four-letter type, its length (by default the body's) and its body.
inline Bytes chunk(std::string_view type, const Bytes& body, int64_t length = -1) {
  Bytes out(type.begin(), type.end());
  append(out,
         bigEndian(length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length),
                   4));
  append(out, body);
  return out;
}

inline Bytes header(int format, int tracks, uint16_t division) {
  Bytes body = bigEndian(static_cast<uint32_t>(format), 2);
  append(body, bigEndian(static_cast<uint32_t>(tracks), 2));
  append(body, bigEndian(division, 2));
  return chunk("MThd", body);
}

// The body of a track chunk, event by event; each call takes the delta time before its event.
struct Track {
  Bytes bytes;

  // Any event bytes (a status may be left out for running status).
  Track& event(uint32_t delta, std::initializer_list<uint8_t> message) {
    append(bytes, vlq(delta));
    bytes.insert(bytes.end(), message.begin(), message.end());
    return *this;
  }
  Track& on(uint32_t delta, int channel, int key, int velocity) {
    return event(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                         static_cast<uint8_t>(velocity)});
  }
  Track& off(uint32_t delta, int channel, int key) {
    return event(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64});
  }
  Track& program(uint32_t delta, int channel, int program) {
    return event(delta, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
  }
  Track& controller(uint32_t delta, int channel, int number, int value) {
    return event(delta, {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number),
                         static_cast<uint8_t>(value)});
  }
  Track& meta(uint32_t delta, uint8_t type, std::string_view data) {
    append(bytes, vlq(delta));
    bytes.push_back(0xFF);
    bytes.push_back(type);
    append(bytes, vlq(static_cast<uint32_t>(data.size())));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Track& tempo(uint32_t delta, uint32_t microseconds) {
    const Bytes b = bigEndian(microseconds, 3);
    return meta(delta, 0x51, std::string_view(reinterpret_cast<const char*>(b.data()), 3));
  }
  Track& lyric(uint32_t delta, std::string_view text) { return meta(delta, 0x05, text); }
  Track& text(uint32_t delta, std::string_view text) { return meta(delta, 0x01, text); }
  Track& end(uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
};

// A whole file: the header and one track chunk per track.
inline Bytes midiFile(int format, uint16_t division, const std::vector<Track>& tracks) {
  Bytes out = header(format, static_cast<int>(tracks.size()), division);
  for (const Track& t : tracks) append(out, chunk("MTrk", t.bytes));
  return out;
}

}  // namespace qlt::test
