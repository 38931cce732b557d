// Numeric helpers shared by every signal unit of the synthesizer.
#pragma once

#include <cstdint>

namespace qlt {

// Float to 32-bit integer, rounded to nearest with ties to even. A value outside the signed
// 32-bit range, or not a number, gives 0x80000000 (INT32_MIN): the result of the processor's
// own single-precision conversion under round-to-nearest. Every float-to-integer conversion
// of the engine goes through here.
int32_t roundToInt(float value);

// The same for a 64-bit float (the player's time and length arithmetic).
int32_t roundToInt(double value);

}  // namespace qlt
