// One unit's group of parameter values stated by name, for tests and benchmarks that drive a
// unit directly: fill the record's fields (each 0 … 128, or beyond for a raw byte) and hand
// `values(record)` to the unit's `set`. The fields follow the group's order, so a table may
// list them in a row; `values` places each by its name in the layout.
#pragma once

#include <array>

#include "synth/parameter_layout.h"

namespace qlt::test {

struct OscillatorValues {
  float wave = 0, ringMod = 0, semitones = 0, fineTune = 0, timbre = 0, level = 0;
};

struct FilterValues {
  float mode = 0, cutoff = 0, resonance = 0;
};

struct DistortionValues {
  float mode = 0, drive = 0, paramA = 0, paramB = 0;
};

struct EnvelopeValues {
  float attack = 0, decay = 0, sustain = 0, sustainSlope = 0, release = 0, depth = 0;
};

struct LfoValues {
  float shape = 0, restart = 0, oneShot = 0, rate = 0, phase = 0, polarity = 0, depth = 0;
};

struct ModulatedDelayValues {
  float mix = 0, feedback = 0, timeLeft = 0, timeRight = 0, modRate = 0, modDepth = 0, modPhase = 0;
};

struct CompressorValues {
  float mode = 0, perSide = 0, autoGain = 0, lookahead = 0, threshold = 0, ratio = 0, attack = 0,
        release = 0, outGain = 0;
};

struct ReverbValues {
  float decay = 0, damping = 0, bassCut = 0, level = 0;
};

std::array<float, OscillatorParams::kCount> values(const OscillatorValues& v);
std::array<float, FilterParams::kCount> values(const FilterValues& v);
std::array<float, DistortionParams::kCount> values(const DistortionValues& v);
std::array<float, EnvelopeParams::kCount> values(const EnvelopeValues& v);
std::array<float, LfoParams::kCount> values(const LfoValues& v);
std::array<float, ModulatedDelayParams::kCount> values(const ModulatedDelayValues& v);
std::array<float, CompressorParams::kCount> values(const CompressorValues& v);
std::array<float, ReverbParams::kCount> values(const ReverbValues& v);

}  // namespace qlt::test
