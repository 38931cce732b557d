// The oscillator as the oscillator tests drive it: parameters by name, made as a voice makes
// it, and rendered into a buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/dsp/oscillator.h"
#include "synth/rates.h"
#include "tests/support/unit_values.h"

namespace qlt::test {

inline constexpr double kCycle = 4294967296.0;  // 2^32, one cycle of phase

// An oscillator as a voice leaves it: init, the note written, then set.
struct OscParams {
  float wave = 1, ring = 0, semitones = 64, fine = 64, colour = 64, level = 128;
};

inline Oscillator makeOsc(const OscParams& p, float note, int index = 0,
                          double sampleRate = 44100.0) {
  Oscillator osc{};
  init(osc, index);
  osc.note = note;
  const auto params = values(OscillatorValues{.wave = p.wave,
                                              .ringMod = p.ring,
                                              .semitones = p.semitones,
                                              .fineTune = p.fine,
                                              .timbre = p.colour,
                                              .level = p.level});
  set(osc, params, ratesFor(static_cast<uint32_t>(sampleRate)));
  return osc;
}

inline std::vector<float> renderInto(Oscillator& osc, std::vector<float> buffer,
                                     const float* busA = nullptr, const float* busB = nullptr) {
  render(osc, buffer.data(), static_cast<uint32_t>(buffer.size()), busA, busB);
  return buffer;
}

}  // namespace qlt::test
