// Values the synthesizer, the player and the tools share, each named once.
#pragma once

#include <cstdint>

namespace qlt {

// MIDI-like channels of a module and of the synthesizer.
inline constexpr int kChannelCount = 16;

// The channel whose notes and controllers drive the speech synthesizer (the 16th).
inline constexpr int kSpeechChannel = 15;

// The rate the player and the tools render at, in frames per second; the synthesizer's rate
// constants are defined relative to it.
inline constexpr uint32_t kOutputSampleRate = 44100;

// Microseconds per quarter note until a song's first tempo event.
inline constexpr int32_t kDefaultTempo = 500000;

// π, in double precision and rounded once to single precision (3.1415927410125732f).
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kPiFloat = static_cast<float>(kPi);
inline constexpr double kHalfPi = 0.5 * kPi;

// Multiples of π in single precision, as the oscillators, the LFO and the sine approximation
// use them: each product is exact or rounds once to the float nearest the true multiple.
inline constexpr float kHalfPiFloat = 0.5f * kPiFloat;
inline constexpr float kTwoPiFloat = 2.0f * kPiFloat;
inline constexpr float kThreeHalfPiFloat = 1.5f * kPiFloat;
static_assert(kHalfPi == 1.5707963267948966 && kHalfPiFloat == 1.5707963705062866f &&
              kTwoPiFloat == 6.2831854820251465f && kThreeHalfPiFloat == 4.71238899230957f);

}  // namespace qlt
