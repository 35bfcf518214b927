// Four lanes of NEON, which every ARM64 processor has (lanes.h says what each operation keeps;
// include lanes.h, not this).
#pragma once
#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>

#include "renderer/lanes.h"

struct TLanes4 {
  static constexpr int Count = 4;
  static constexpr bool MasksMemory = false;
  using Ints = int32x4_t;
  using Floats = float32x4_t;

  static Ints Splat(int32_t X) { return vdupq_n_s32(X); }
  static Floats Splat(float X) { return vdupq_n_f32(X); }
  static Ints Iota() {
    static constexpr int32_t Lanes[4] = {0, 1, 2, 3};
    return vld1q_s32(Lanes);
  }
  static Ints AsInts(Floats X) { return vreinterpretq_s32_f32(X); }
  static Floats AsFloats(Ints X) { return vreinterpretq_f32_s32(X); }

  static Ints Add(Ints A, Ints B) { return vaddq_s32(A, B); }
  static Ints Sub(Ints A, Ints B) { return vsubq_s32(A, B); }
  static Ints Mul(Ints A, Ints B) { return vmulq_s32(A, B); }
  static Ints Times4(Ints A) { return vshlq_n_s32(A, 2); }
  static Ints And(Ints A, Ints B) { return vandq_s32(A, B); }
  static Floats Add(Floats A, Floats B) { return vaddq_f32(A, B); }
  static Floats Mul(Floats A, Floats B) { return vmulq_f32(A, B); }
  static Floats Div(Floats A, Floats B) { return vdivq_f32(A, B); }

  // Takes four lanes starting at lane 3 of Before followed by Values: 0 1 2 3 and 4 5 6 7 give 3 4
  // 5 6.
  static Ints ShiftIn(Ints Values, Ints Before) { return vextq_s32(Before, Values, 3); }
  static Ints Reverse(Ints X) {
    const Ints Pairs = vrev64q_s32(X);  // 1 0 3 2
    // The first step swaps only within each 64-bit half; rotating by two lanes then swaps the
    // halves, giving 3 2 1 0.
    return vextq_s32(Pairs, Pairs, 2);
  }
  static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  // By bytes: lane k's four bytes are 4 Index[k] .. 4 Index[k] + 3.
  static Ints Permute(Ints X, Ints Index) {
    // Index 2 gives 0x08080808 + 0x03020100 = 0x0B0A0908, which in memory order is bytes 8, 9, 10,
    // 11. Indices must be 0 to 3: the table lookup gives zero for a byte number of 16 or more,
    // where AVX2's permute would wrap.
    const Ints Bytes = vaddq_s32(vmulq_s32(Index, Splat(0x04040404)), Splat(0x03020100));
    return vreinterpretq_s32_u8(vqtbl1q_u8(vreinterpretq_u8_s32(X), vreinterpretq_u8_s32(Bytes)));
  }
  // The lane number of vgetq_lane_s32 must be a constant, so lane K is first copied to lane 0.
  static uint32_t Lane(Ints X, int K) { return uint32_t(vgetq_lane_s32(Permute(X, Splat(K)), 0)); }

  static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return Among & ~Bits(vceqq_s32(A, B));
  }
  static uint32_t Less(uint32_t Among, Floats A, Floats B) { return Among & Bits(vcltq_f32(A, B)); }
  static uint32_t AtMost(Ints A, Ints Max) {
    return Bits(vcleq_u32(vreinterpretq_u32_s32(A), vreinterpretq_u32_s32(Max)));
  }
  // The select takes its second operand where the mask bits are ones, hence B before A.
  static Ints Blend(Ints A, uint32_t Mask, Ints B) { return vbslq_s32(Vector(Mask), B, A); }

  // The products are rounded to whole numbers (FRINTN: to nearest, halves to even) and then
  // converted, which cannot round again; a value out of the int range, or a NaN, is made -2^31
  // before the conversion.
  static Ints RoundedProducts(Floats S, double Scale) {
    const float64x2_t Scales = vdupq_n_f64(Scale);
    const int32x2_t Low = ToInts(vmulq_f64(vcvt_f64_f32(vget_low_f32(S)), Scales));
    const int32x2_t High = ToInts(vmulq_f64(vcvt_high_f64_f32(S), Scales));
    return vcombine_s32(Low, High);
  }

  static Floats Load(const float* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return vld1q_f32(At);
    // Zeroed first because Copy fills only the lanes of Mask; the others then read as zero, as
    // with the masked loads of the wider sets.
    float Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return vld1q_f32(Lanes);
  }
  static Ints Load(const uint32_t* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return vreinterpretq_s32_u32(vld1q_u32(At));
    uint32_t Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return vreinterpretq_s32_u32(vld1q_u32(Lanes));
  }
  // As SSE4.1's: lanes left out read the texel at Base and are blended away.
  static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    if (Mask == LaneByLane::All4) return Words(Offsets, Base);
    // Offsets of lanes left out may point anywhere, so they are made 0. The word at Base is then
    // read even for an empty mask, and must be readable.
    const Ints At = vandq_s32(Offsets, vreinterpretq_s32_u32(Vector(Mask)));
    return Blend(Otherwise, Mask, Words(At, Base));
  }
  static void Store(float* At, uint32_t Mask, Floats X) {
    if (Mask == LaneByLane::All4) return vst1q_f32(At, X);
    // Needs no initial value: the whole vector is written to it, and only the lanes of Mask are
    // copied on to memory.
    float Lanes[4];
    vst1q_f32(Lanes, X);
    LaneByLane::Copy(At, Lanes, Mask);
  }
  static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    if (Mask == LaneByLane::All4) return vst1q_u32(At, vreinterpretq_u32_s32(X));
    uint32_t Lanes[4];
    vst1q_u32(Lanes, vreinterpretq_u32_s32(X));
    LaneByLane::Copy(At, Lanes, Mask);
  }

 private:
  static uint32_t Bits(uint32x4_t Lanes) {
    static constexpr uint32_t Weights[4] = {1, 2, 4, 8};
    // NEON has no move-mask instruction, so each all-ones lane keeps its weight and the weights
    // are summed: lanes 0 and 3 give 1 + 8 = 9. The lanes must be all ones or all zeros, as
    // comparisons leave them.
    return vaddvq_u32(vandq_u32(Lanes, vld1q_u32(Weights)));
  }
  static uint32x4_t Vector(uint32_t Mask) {
    static constexpr uint32_t Weights[4] = {1, 2, 4, 8};
    const uint32x4_t W = vld1q_u32(Weights);
    // The inverse of Bits: mask 6 leaves 0 2 4 0 after the And, which equals the weights in lanes
    // 1 and 2 only.
    return vceqq_u32(vandq_u32(vdupq_n_u32(Mask), W), W);
  }
  // The words at Base + Offsets, lane by lane.
  static Ints Words(Ints Offsets, const uint8_t* Base) {
    // Fills all four lanes with the first word; the next three lines replace lanes 1 to 3. The
    // lanes are written out because the intrinsics take constant lane numbers.
    Ints Words = vdupq_n_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 0)));
    Words = vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 1)), Words, 1);
    Words = vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 2)), Words, 2);
    return vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 3)), Words, 3);
  }
  static int32x2_t ToInts(float64x2_t Products) {
    const float64x2_t Rounded = vrndnq_f64(Products);
    // Tested after rounding, since rounding can leave the range: 2147483647.4 becomes 2147483647
    // and is kept, while 2147483647.5 becomes 2^31 and is not. A NaN fails both comparisons.
    const uint64x2_t Inside = vandq_u64(vcgeq_f64(Rounded, vdupq_n_f64(-2147483648.0)),
                                        vcltq_f64(Rounded, vdupq_n_f64(2147483648.0)));
    const float64x2_t Kept = vbslq_f64(Inside, Rounded, vdupq_n_f64(-2147483648.0));
    // Narrowing keeps only the low 32 bits, which is exact because Kept is within the int range.
    // Without that step 2^32 would narrow to 0 instead of giving INT_MIN.
    return vmovn_s64(vcvtq_s64_f64(Kept));
  }
};
#endif
