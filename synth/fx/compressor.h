// Feed-forward compressor with look-ahead, for each channel and the master bus: peak or RMS
// level, one level for both sides or one per side, a gain from the level against a threshold,
// smoothed with separate attack and release, applied to the delayed signal.
//
// The level is detected from the undelayed input and the gain acts on the input delayed by
// L + 1 frames (L = the look-ahead, 0 … 5645 frames), so the gain can fall before a loud
// onset reaches the output. Times and the look-ahead are counted in samples and do not follow
// the sample rate.
#pragma once

#include <cstdint>
#include <span>

#include "synth/parameter_layout.h"
#include "synth/rates.h"

namespace qlt {

struct Compressor {
  static constexpr int kDelayFrames = 5700;  // slots of the look-ahead line (at most L + 1)
  static constexpr int kRmsWindow = 8192;    // samples of the RMS window

  int32_t mode;           // bit 2: off; bit 0: RMS (else peak); bit 1: each side its own level
  int32_t lastMode;       // the mode at the last reset of the detector
  float inputScale;       // 1 ÷ threshold: a detected level of 1.0 lies at the threshold
  float ratio;            // 0 … 1: share of the level above the threshold that is taken off
  float outputGain;       // make-up and output gain applied to the delayed, scaled signal
  float attack, release;  // per-sample smoothing factors, 2^−12 … 1 and 2^−16 … 1
  int32_t lookahead;      // L, frames
  int32_t lookaheadPos;   // 0 … L
  float gain[2];          // current gain, left and right
  float peak[2];          // peak detector, left and right (shared level: left only)
  int32_t rmsPos;         // 0 … 8191
  float rmsSum[2];        // running sums of squares (shared level: left only)
  float delayLine[2 * kDelayFrames];  // interleaved frames, already scaled by inputScale
  float rmsRing[2 * kRmsWindow];      // squared values: 8192, or 8192 interleaved pairs
};

// The record must be zero before (the synthesizer instance is cleared): sets the mode to 2,
// so that the first `set` of any mode but peak-shared resets the detector. Gains stay 0.
void init(Compressor& compressor);

// Nine parameter values (each 0 … 128): mode (0 off, 1 peak, 2 RMS), per side (0 shared,
// 1 each side), auto gain (0 keeps the signal's scale, otherwise make-up 1 ÷ threshold),
// look-ahead (ms at 44100 Hz), threshold, ratio, attack, release, output gain (64 = unity).
// A change of mode clears the detector and sets both gains to 1. Allocates nothing.
void set(Compressor& compressor, std::span<const float, CompressorParams::kCount> params,
         const SynthRates& rates);

// `frames` interleaved stereo frames in place. `scratch` holds 2 × `frames` floats for the
// detected levels (the synthesizer lends its voice work buffers). Off: returns at once, the
// signal passes unchanged and undelayed.
void render(Compressor& compressor, float* buffer, uint32_t frames, float* scratch);

// Empties the detector and the look-ahead line and opens the gain, as after a change of mode;
// the settings stay.
void clear(Compressor& compressor);

}  // namespace qlt
