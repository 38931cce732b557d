/*
 * Runs the DC blocker's step over a block, mono or as interleaved stereo. The previous input and
 * output are loaded from the DcFilter into locals and written back afterwards, so consecutive
 * calls continue one recursion across blocks.
 */
#include "synth/dsp/dc_filter.h"

#include "synth/dsp/math.h"

namespace qlt {

// Value-initialising zeroes all four states, so silence after init gives exact zeros.
void init(DcFilter& filter) { filter = DcFilter{}; }

void renderMono(DcFilter& filter, const float* input, float* output, uint32_t count,
                const SynthRates& rates) {
  const float r = rates.dcCoefficient;
  float x1 = filter.leftInput;
  float y1 = filter.leftOutput;
  for (uint32_t n = 0; n < count; ++n) {
    float sample = input[n];
    dcFilterStep(sample, r, x1, y1);
    output[n] = sample;
  }
  // Written back so that the next block continues from this block's last sample; the mono form
  // never touches the right pair.
  filter.leftInput = x1;
  filter.leftOutput = y1;
}

void renderStereo(DcFilter& filter, const float* input, float* output, uint32_t count,
                  const SynthRates& rates) {
  const float r = rates.dcCoefficient;
  float leftX1 = filter.leftInput;
  float leftY1 = filter.leftOutput;
  float rightX1 = filter.rightInput;
  float rightY1 = filter.rightOutput;
  // n steps by one frame of two floats, so 2 × count floats are read and written.
  for (uint32_t n = 0; n < 2 * count; n += 2) {
    float left = input[n], right = input[n + 1];
    dcFilterStep(left, r, leftX1, leftY1);
    dcFilterStep(right, r, rightX1, rightY1);
    output[n] = left;
    output[n + 1] = right;
  }
  filter.leftInput = leftX1;
  filter.leftOutput = leftY1;
  filter.rightInput = rightX1;
  filter.rightOutput = rightY1;
}

}  // namespace qlt
