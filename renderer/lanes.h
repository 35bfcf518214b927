// The vector vocabulary of the lane walk (lane_walk.inc): the walk is written once against the
// names below, and each instruction set is a wrapper of them in a file of its own, included here
// where the target has it:
//   lanes_sse41.h   TLanes4, four lanes of SSE4.1 (x86-64)
//   lanes_avx2.h    TLanes8, eight lanes of AVX2 (x86-64)
//   lanes_avx512.h  TLanes16, sixteen lanes of AVX-512 (x86-64)
//   lanes_neon.h    TLanes4, four lanes of NEON (ARM64)
//   lanes_simd128.h TLanes4, four lanes of WebAssembly SIMD128 (built with -msimd128)
//
// The contract every wrapper keeps. Each operation is the same instruction in every lane, with
// the rounding of the scalar one: float sums, products and quotients round to nearest, and a
// conversion to int rounds in the current mode (to nearest, halves to even), giving INT_MIN where
// the value is not finite or too large. (NEON and SIMD128 convert by saturating instead: their
// RoundedProducts make the INT_MIN themselves. ARM64's NEON keeps subnormals, unlike 32-bit ARM's,
// and SIMD128's float arithmetic is IEEE's.) A mask is an unsigned whose bit k stands for lane k.
//
//   Count, Ints, Floats     the lanes, and the vectors of int32 and of float
//   MasksMemory             whether masked loads and stores are instructions of the set; where
//                           false (four lanes: lane by lane, through an array of the four), the
//                           walk reads and writes whole blocks where the memory around a block
//                           is its to rewrite
//   Splat, Iota             one value in every lane; lane k holds k
//   AsInts, AsFloats        the same bits as the other type
//   Add, Sub, Mul, Div,     lane by lane (Times4: four times, And: bitwise)
//   Times4, And
//   ShiftIn(Values, Before) lane k takes Values' lane k - 1; lane 0 takes Before's last lane
//   Reverse                 lane k takes lane Count - 1 - k
//   Permute(X, Index)       lane k takes X's lane Index[k]
//   Lane(X, K)              lane K, as an unsigned
//   Different(Among, A, B)  the lanes of Among where A and B differ
//   Less(Among, A, B)       the lanes of Among where A < B; a NaN on either side fails
//   AtMost(A, Max)          the lanes where A, taken as unsigned, is at most Max's
//   Blend(A, Mask, B)       B in the lanes of Mask, A elsewhere
//   RoundedProducts(S, Scale)  Round(Scale x S) lane by lane, the product taken in double, where
//                           it is exact (renderer/double_shortcuts.h, TexelIndex)
//   Load, Store             only the lanes of Mask are read or written; the others may lie
//                           outside any object
//   Gather(Otherwise, Mask, Offsets, Base)  the 32-bit words at Base + Offsets in the lanes of
//                           Mask, Otherwise elsewhere
#pragma once
#include <cstdint>
#include <cstring>

// Four lanes have no masked loads and stores, nor a gather: where a mask leaves lanes out, memory
// is read and written lane by lane, through an array of the four (MasksMemory false: the walk
// reads and writes whole blocks instead where the memory around a block is its to rewrite).
namespace LaneByLane {

constexpr uint32_t All4 = 0xF;

template <class T>
inline void Copy(T* To, const T* From, uint32_t Mask) {
  for (; Mask != 0; Mask &= Mask - 1) {
    const int K = __builtin_ctz(Mask);
    To[K] = From[K];
  }
}

// The lanes of each mask of four, all ones or all zeros.
alignas(16) inline constexpr int32_t Masks4[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1},
};

// The 32-bit word at Base + Offset (signed: a bitmap's rows may run upwards).
inline int32_t Word(const uint8_t* Base, int32_t Offset) {
  int32_t W;
  std::memcpy(&W, Base + Offset, 4);
  return W;
}

}  // namespace LaneByLane

#if defined(__x86_64__)
#include "renderer/lanes_sse41.h"
#include "renderer/lanes_avx2.h"
#include "renderer/lanes_avx512.h"
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "renderer/lanes_neon.h"
#elif defined(__wasm_simd128__)
#include "renderer/lanes_simd128.h"
#endif
