// What the speech synthesizer's tests share: the frame table written out, a speech
// synthesizer set up as the synthesizer sets it up, a way to hear which frames a text plays,
// and coefficient sets read back through the resonator's closed form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "synth/constants.h"
#include "synth/speech/speech_synth.h"

namespace qlt::test {

inline constexpr double kSpeechRate = kOutputSampleRate;

// The frame table written out, frame by frame, parameters 0 … 18 (formant frequencies and
// bandwidths, nasal frequency, voice, aspiration, frication and bypass levels, formant levels
// 1 … 4, nasal level, level of the 4000/6000 Hz pair, duration, transition shape).
extern const int kFrames[69][19];

const uint8_t* bytes(const char* text);

// A speech synthesizer set up as the synthesizer sets it up at 44100 Hz, then given `texts`
// (text k at index k, null where absent) as the player hands them over.
std::unique_ptr<SpeechSynth> makeSpeech(std::vector<const char*> texts = {});

// One frame as heard: its number and how many blocks it lasted.
struct FrameRun {
  int frame;
  int blocks;
  bool operator==(const FrameRun&) const = default;
};
void PrintTo(const FrameRun& run, std::ostream* os);

// Ticks until `count` frames have been played to their end. Within a frame the blocks left
// (stepsLeft × speed + tickCount) fall by one per block, and its last block has none left.
std::vector<FrameRun> playFrames(SpeechSynth& speech, size_t count, int speed = 3);

// A resonator triple (q0, q1, q2) read back through its closed form: poles r e^(±iθ) with
// r² = −q2 and 2r cos θ = q1, so the centre is θ × rate ÷ 2π, the bandwidth −ln r × rate ÷ π,
// and the gain at 0 Hz q0 ÷ (1 − q1 − q2).
struct Shape {
  double frequency, bandwidth, gain;
};
Shape shapeOf(const float* q);

// What a coefficient set should hold between frame `to` (weight 0) and frame `from` (weight
// 1), from the frame table: the seven resonators' shapes and the four levels.
struct ExpectedSet {
  Shape resonators[7];
  double levels[4];  // voice, aspiration, frication, bypass
};
ExpectedSet expectedSet(int to, int from, double weight, double scale = 1.0);

void expectShape(const float* q, const Shape& expected, const std::string& what);
void expectSet(const float* set, const ExpectedSet& expected, const std::string& what);

}  // namespace qlt::test
