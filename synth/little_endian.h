// Reading little-endian values from bytes, whatever the machine's own order: the patch bank,
// the module file and the tools all store numbers this way.
#pragma once

#include <cstdint>

namespace qlt {

// The unsigned 32-bit value whose lowest byte is at `p`.
inline uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The signed 32-bit value whose lowest byte is at `p` (two's complement).
inline int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

}  // namespace qlt
