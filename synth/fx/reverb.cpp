#include "synth/fx/reverb.h"

#include <algorithm>
#include <cstring>

#if !(defined(__SSE_MATH__) && (defined(__x86_64__) || defined(__i386__)))
#include <cfenv>
#endif

#include "synth/dsp/math.h"

namespace qlt {

namespace {

// Offset of line `line` in `Reverb::lines`.
constexpr int lineOffset(int line) {
  int offset = 0;
  for (int k = 0; k < line; ++k) offset += Reverb::kLineLengths[k];
  return offset;
}

static_assert(lineOffset(6) == 6975 && lineOffset(Reverb::kLines) == Reverb::kLineFloats);

// The gain of each row at decay 63: combs 1 … 4, all-passes 1 and 2.
constexpr float kGainBases[6] = {0.9663846f, 0.9581864f, 0.9537839f,
                                 0.9509332f, 0.9942601f, 0.9980447f};

// The underflow test reads the processor's sticky underflow flag: it is cleared when a block
// starts and read when it ends, so it reports exactly the underflows of the block's own
// arithmetic (results too small for a normal float that had to be rounded; an exact tiny
// result is no underflow). The caller's own flag is put back afterwards, so the test neither
// sees nor hides anything of the code around it. The barriers keep every load of the block
// after the clearing and every store before the reading.
#if defined(__SSE_MATH__) && (defined(__x86_64__) || defined(__i386__))

constexpr uint32_t kUnderflowFlag = 0x10u;  // UE in MXCSR

inline uint32_t readCsr() {
  uint32_t csr;
  __asm__ volatile("stmxcsr %0" : "=m"(csr) : : "memory");
  return csr;
}

inline void writeCsr(uint32_t csr) { __asm__ volatile("ldmxcsr %0" : : "m"(csr) : "memory"); }

struct UnderflowWatch {
  uint32_t callerFlag;
};

inline UnderflowWatch startUnderflowWatch() {
  const uint32_t csr = readCsr();
  if (csr & kUnderflowFlag) writeCsr(csr & ~kUnderflowFlag);
  return {csr & kUnderflowFlag};
}

inline bool endUnderflowWatch(const UnderflowWatch& watch) {
  const uint32_t csr = readCsr();
  const uint32_t flag = csr & kUnderflowFlag;
  if (flag != watch.callerFlag) writeCsr((csr & ~kUnderflowFlag) | watch.callerFlag);
  return flag != 0;
}

#else

struct UnderflowWatch {
  std::fexcept_t callerFlag;
};

inline UnderflowWatch startUnderflowWatch() {
  UnderflowWatch watch;
  std::fegetexceptflag(&watch.callerFlag, FE_UNDERFLOW);
  std::feclearexcept(FE_UNDERFLOW);
  __asm__ volatile("" : : : "memory");
  return watch;
}

inline bool endUnderflowWatch(const UnderflowWatch& watch) {
  __asm__ volatile("" : : : "memory");
  const bool underflow = std::fetestexcept(FE_UNDERFLOW) != 0;
  std::fesetexceptflag(&watch.callerFlag, FE_UNDERFLOW);
  return underflow;
}

#endif

// Advances a line position by one sample, back to 0 at the line's end.
inline int32_t advance(int32_t position, int32_t length) {
  return ++position >= length ? 0 : position;
}

// One side of the network for a block: lines 6 × kSide … 6 × kSide + 5, comb states
// 4 × kSide …, high-pass state kSide; its output is added to every second float of `output`
// from `output[kSide]` on. The two sides share nothing but the input and the settings, so each
// runs over the whole block in turn.
template <int kSide>
void renderSide(Reverb& reverb, const float* input, float* output, uint32_t frames) {
  constexpr int kFirst = 6 * kSide;
  constexpr int32_t kComb1 = Reverb::kLineLengths[kFirst];
  constexpr int32_t kComb2 = Reverb::kLineLengths[kFirst + 1];
  constexpr int32_t kComb3 = Reverb::kLineLengths[kFirst + 2];
  constexpr int32_t kComb4 = Reverb::kLineLengths[kFirst + 3];
  constexpr int32_t kAllPass1 = Reverb::kLineLengths[kFirst + 4];
  constexpr int32_t kAllPass2 = Reverb::kLineLengths[kFirst + 5];
  float* const comb1 = reverb.lines + lineOffset(kFirst);
  float* const comb2 = reverb.lines + lineOffset(kFirst + 1);
  float* const comb3 = reverb.lines + lineOffset(kFirst + 2);
  float* const comb4 = reverb.lines + lineOffset(kFirst + 3);
  float* const allPass1 = reverb.lines + lineOffset(kFirst + 4);
  float* const allPass2 = reverb.lines + lineOffset(kFirst + 5);

  const float g1 = reverb.gains[0];
  const float g2 = reverb.gains[1];
  const float g3 = reverb.gains[2];
  const float g4 = reverb.gains[3];
  const float g5 = reverb.gains[4];
  const float g6 = reverb.gains[5];
  const float inputGain = reverb.inputGain;
  const float damping = reverb.combLowPass;
  const float lowCut = reverb.lowCut;

  int32_t i1 = reverb.positions[kFirst];
  int32_t i2 = reverb.positions[kFirst + 1];
  int32_t i3 = reverb.positions[kFirst + 2];
  int32_t i4 = reverb.positions[kFirst + 3];
  int32_t i5 = reverb.positions[kFirst + 4];
  int32_t i6 = reverb.positions[kFirst + 5];
  float s1 = reverb.combStates[4 * kSide];
  float s2 = reverb.combStates[4 * kSide + 1];
  float s3 = reverb.combStates[4 * kSide + 2];
  float s4 = reverb.combStates[4 * kSide + 3];
  float h = reverb.highPass[kSide];

  for (uint32_t n = 0; n < frames; ++n) {
    // The guard keeps the network off exact zero; the high-pass removes its steady level.
    const float x = input[n] * inputGain + denormalGuard;

    // Combs 1 and 3 add the input, 2 and 4 subtract it; the low-pass state is what the loop
    // stores and what the comb puts out.
    const float u1 = g1 * comb1[i1] + x;
    s1 = s1 + damping * (u1 - s1);
    comb1[i1] = s1;
    i1 = advance(i1, kComb1);
    const float u2 = g2 * comb2[i2] - x;
    s2 = s2 + damping * (u2 - s2);
    comb2[i2] = s2;
    i2 = advance(i2, kComb2);
    const float u3 = g3 * comb3[i3] + x;
    s3 = s3 + damping * (u3 - s3);
    comb3[i3] = s3;
    i3 = advance(i3, kComb3);
    const float u4 = g4 * comb4[i4] - x;
    s4 = s4 + damping * (u4 - s4);
    comb4[i4] = s4;
    i4 = advance(i4, kComb4);
    float a = s1 + s2 + s3 + s4;

    const float d5 = allPass1[i5];
    const float w5 = a + g5 * d5;
    allPass1[i5] = w5;
    a = d5 - g5 * w5;
    i5 = advance(i5, kAllPass1);
    const float d6 = allPass2[i6];
    const float w6 = a + g6 * d6;
    allPass2[i6] = w6;
    a = d6 - g6 * w6;
    i6 = advance(i6, kAllPass2);

    h = h + lowCut * (a - h);
    output[2 * n + kSide] += a - h;
  }

  reverb.positions[kFirst] = i1;
  reverb.positions[kFirst + 1] = i2;
  reverb.positions[kFirst + 2] = i3;
  reverb.positions[kFirst + 3] = i4;
  reverb.positions[kFirst + 4] = i5;
  reverb.positions[kFirst + 5] = i6;
  reverb.combStates[4 * kSide] = s1;
  reverb.combStates[4 * kSide + 1] = s2;
  reverb.combStates[4 * kSide + 2] = s3;
  reverb.combStates[4 * kSide + 3] = s4;
  reverb.highPass[kSide] = h;
}

}  // namespace

void init(Reverb& reverb) { std::memset(&reverb, 0, sizeof(reverb)); }

void set(Reverb& reverb, std::span<const float, ReverbParams::kCount> params,
         const SynthRates& rates) {
  const float r = rates.srRatio;
  const float ratio = 64.0f / (params[ReverbParams::kDecay] + 1.0f);
  const float exponent = ratio * ratio * r;
  for (int k = 0; k < 6; ++k) reverb.gains[k] = power(kGainBases[k], exponent);

  // Both one-pole coefficients end at 1: damping 128 means an undamped loop, bass cut 128 a
  // high-pass that passes nothing. Past 1 the low-pass in a comb loop lifts the highest
  // frequencies, and once that lift outweighs the loop's decay the reverberation grows
  // without bound: damping 129 already does at long decays, and so does damping 128 at lower
  // sample rates, where srRatio scales it past 1 (to 2 at 22050 Hz). Past 2 the high-pass
  // diverges by itself (bass cut above 152 at 44100 Hz). Both coefficients are therefore held
  // at 1 (damping also at 0 from below), so every setting stays stable; at 44100 Hz and above
  // the range 0 … 128 is untouched.
  reverb.combLowPass = std::clamp(params[ReverbParams::kDamping] * 0.0078125f * r, 0.0f, 1.0f);
  const float cut = params[ReverbParams::kBassCut] * 0.0078125f;
  const float cutSquared = cut * cut;
  reverb.lowCut = std::min(cutSquared * cutSquared * r, 1.0f);
  reverb.inputGain = params[ReverbParams::kLevel] * 0.0078125f;
}

void render(Reverb& reverb, const float* input, float* output, uint32_t frames) {
  const UnderflowWatch watch = startUnderflowWatch();
  renderSide<0>(reverb, input, output, frames);
  renderSide<1>(reverb, input, output, frames);
  // Denormal numbers would linger in the loops and slow every later block: the reverberation
  // is dropped instead, and the next block starts from silence with the same settings.
  if (endUnderflowWatch(watch)) clear(reverb);
}

void clear(Reverb& reverb) {
  std::memset(reverb.positions, 0, sizeof(reverb.positions));
  std::memset(reverb.combStates, 0, sizeof(reverb.combStates));
  std::memset(reverb.highPass, 0, sizeof(reverb.highPass));
  std::memset(reverb.lines, 0, sizeof(reverb.lines));
}

}  // namespace qlt
