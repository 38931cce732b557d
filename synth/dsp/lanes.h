// Voices side by side: the lane width the synthesizer runs at, the vector types of the lanes
// and the moves between voices' own buffers and a lane-interleaved block.
//
// One voice per lane, and every lane performs exactly the operations of the scalar code in the
// same order: vector additions, subtractions and multiplications are the same IEEE single
// operations as the scalar ones (nothing is fused or reassociated), so a lane's result is the
// scalar result, bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace qlt {

// The most vectors a lane routine runs side by side, and so the most voices it runs at once
// at lane width w: kMaxVectors × w.
inline constexpr int kMaxVectors = 4;

// Lane widths: 1 runs every voice on its own (the scalar reference), 4 uses 128-bit vectors
// (SSE2, every x86-64 processor), 8 uses 256-bit vectors (AVX2).
inline constexpr int kScalarLanes = 1;
inline constexpr int kNarrowLanes = 4;
inline constexpr int kWideLanes = 8;

// The most voices any lane routine runs at once.
inline constexpr int kMaxLanes = kMaxVectors * kWideLanes;

// The widest width this processor runs: 8 with AVX2, 4 on any other x86-64, 1 elsewhere.
int supportedLaneWidth();

// The width a synthesizer starts with: the supported one, or a narrower one the environment
// variable QLT_LANES asks for ("scalar", "4" or "8"; a wider one than the processor runs is
// narrowed to what it runs, anything else is ignored).
int defaultLaneWidth();

// `requested` made usable: 1, 4 or 8, and no wider than supportedLaneWidth(). Anything else
// (0 included) gives defaultLaneWidth().
int usableLaneWidth(int requested);

// How a lane routine runs `lanes` voices (1 … kMaxVectors × width) at lane width `width` (4
// or 8): one narrow vector for up to 4 voices, one of `width` for up to `width`, else two or
// four of `width` side by side. The recursions are bound by the latency of each step, not by
// the number of operations, so independent vectors run in about the time of one.
struct LaneShape {
  int width;    // 4 or 8
  int vectors;  // 1, 2 or 4
};
LaneShape laneShape(int lanes, int width);

// Vectors of 4 and 8 floats in the compiler's generic vector notation: the same source
// compiles to SSE2 instructions in ordinary functions and to AVX ones inside a function built
// for AVX2. Only ever locals of always-inlined routines, never arguments or results, so that
// no calling convention depends on the instruction set.
using Lanes4 = float __attribute__((vector_size(16)));
using Lanes8 = float __attribute__((vector_size(32)));

template <typename V>
inline constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(float));

// The lane values at `block` (any alignment) into `v`, and back. By reference, so that no
// vector passes by value.
template <typename V>
[[gnu::always_inline]] inline void loadLanes(V& v, const float* block) {
  std::memcpy(&v, block, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void storeLanes(float* block, const V& v) {
  std::memcpy(block, &v, sizeof v);
}

// Copies `count` samples of each of `lanes` buffers into `block`, sample n of buffer l at
// block[n × width + l] (`width` a multiple of 4); the lanes from `lanes` up to `width` are
// zero. Moves only: the bits are the buffers' bits.
void interleaveLanes(const float* const inputs[], int lanes, int width, uint32_t count,
                     float* block);

// The reverse: lane l of `block` into outputs[l], for the first `lanes` lanes.
void deinterleaveLanes(const float* block, int lanes, int width, uint32_t count,
                       float* const outputs[]);

}  // namespace qlt
