// Feed-forward compressor with look-ahead, for each channel and the master bus: peak or RMS
// level, one level for both sides or one per side, a gain from the level against a threshold,
// smoothed with separate attack and release, applied to the delayed signal.
#pragma once

#include <cstdint>

#include "synth/rates.h"

namespace qlt {

struct Compressor {
  static constexpr int kDelayFrames = 5700;
  static constexpr int kRmsWindow = 8192;

  int32_t mode;      // bit 2: off; bit 0: RMS (else peak); bit 1: each side its own level
  int32_t lastMode;  // the mode at the last reset of the detector
  float inputScale;  // 1 ÷ threshold
  float ratio;
  float outputGain;
  float attack, release;  // per-sample smoothing factors
  int32_t lookahead;      // L, frames
  int32_t lookaheadPos;   // 0 … L
  float gain[2];          // current gain, left and right
  float peak[2];          // peak detector, left and right (shared level: left only)
  int32_t rmsPos;         // 0 … 8191
  float rmsSum[2];        // running sums of squares (shared level: left only)
  float delayLine[2 * kDelayFrames];  // look-ahead frames, already scaled by inputScale
  float rmsRing[2 * kRmsWindow];      // squared values: 8192, or 8192 stereo pairs
};

void init(Compressor& compressor);

// Nine parameter values: mode, per side, auto gain, look-ahead, threshold, ratio, attack,
// release, output gain (each 0 … 128).
void set(Compressor& compressor, const float* params, const SynthRates& rates);

// `frames` interleaved stereo frames in place. `scratch` holds 2 × `frames` floats for the
// detected levels (the synthesizer lends its voice work buffers).
void render(Compressor& compressor, float* buffer, uint32_t frames, float* scratch);

}  // namespace qlt
