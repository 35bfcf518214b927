// Four lanes of WebAssembly SIMD128, in a build made with -msimd128 (lanes.h says what each
// operation keeps; include lanes.h, not this).
#pragma once
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "renderer/lanes.h"

struct TLanes4 {
  static constexpr int Count = 4;
  static constexpr bool MasksMemory = false;
  // One vector type holds ints and floats alike: the floats are wrapped, so that each operation
  // is overloaded by what its lanes hold, as on the other instruction sets.
  using Ints = v128_t;
  struct Floats {
    v128_t V;
  };

  static Ints Splat(int32_t X) { return wasm_i32x4_splat(X); }
  static Floats Splat(float X) { return {wasm_f32x4_splat(X)}; }
  static Ints Iota() { return wasm_i32x4_make(0, 1, 2, 3); }
  static Ints AsInts(Floats X) { return X.V; }
  static Floats AsFloats(Ints X) { return {X}; }

  static Ints Add(Ints A, Ints B) { return wasm_i32x4_add(A, B); }
  static Ints Sub(Ints A, Ints B) { return wasm_i32x4_sub(A, B); }
  static Ints Mul(Ints A, Ints B) { return wasm_i32x4_mul(A, B); }
  static Ints Times4(Ints A) { return wasm_i32x4_shl(A, 2); }
  static Ints And(Ints A, Ints B) { return wasm_v128_and(A, B); }
  static Floats Add(Floats A, Floats B) { return {wasm_f32x4_add(A.V, B.V)}; }
  static Floats Mul(Floats A, Floats B) { return {wasm_f32x4_mul(A.V, B.V)}; }
  static Floats Div(Floats A, Floats B) { return {wasm_f32x4_div(A.V, B.V)}; }

  static Ints ShiftIn(Ints Values, Ints Before) {
    return wasm_i32x4_shuffle(Before, Values, 3, 4, 5, 6);
  }
  static Ints Reverse(Ints X) { return wasm_i32x4_shuffle(X, X, 3, 2, 1, 0); }
  static Floats Reverse(Floats X) { return {Reverse(X.V)}; }
  // By bytes: lane k's four bytes are 4 Index[k] .. 4 Index[k] + 3.
  static Ints Permute(Ints X, Ints Index) {
    const Ints Bytes = wasm_i32x4_add(wasm_i32x4_mul(Index, Splat(0x04040404)), Splat(0x03020100));
    return wasm_i8x16_swizzle(X, Bytes);
  }
  // The walk asks for constant lanes, which one extract_lane reads once inlined; i8x16.swizzle
  // with a lane index costs several instructions in V8.
  static uint32_t Lane(Ints X, int K) {
    switch (K) {
      case 0: return uint32_t(wasm_i32x4_extract_lane(X, 0));
      case 1: return uint32_t(wasm_i32x4_extract_lane(X, 1));
      case 2: return uint32_t(wasm_i32x4_extract_lane(X, 2));
      default: return uint32_t(wasm_i32x4_extract_lane(X, 3));
    }
  }

  static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return Among & ~uint32_t(wasm_i32x4_bitmask(wasm_i32x4_eq(A, B)));
  }
  static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return Among & uint32_t(wasm_i32x4_bitmask(wasm_f32x4_lt(A.V, B.V)));
  }
  static uint32_t AtMost(Ints A, Ints Max) { return uint32_t(wasm_i32x4_bitmask(wasm_u32x4_le(A, Max))); }
  static Ints Blend(Ints A, uint32_t Mask, Ints B) { return wasm_v128_bitselect(B, A, Vector(Mask)); }

  // Rounded to whole numbers (to nearest, halves to even) by adding 1.5 2^52, which leaves the
  // whole number, two's complement, in the sum's low 32 bits while it lies in -2^51 .. 2^51;
  // -2^31 where it lies outside the int range, or for a NaN. In V8, f64x2.nearest and
  // i32x4.trunc_sat_f64x2_zero (which checks for NaNs and saturates) took twice the instructions.
  static Ints RoundedProducts(Floats S, double Scale) {
    const v128_t Scales = wasm_f64x2_splat(Scale);
    const v128_t High = wasm_i32x4_shuffle(S.V, S.V, 2, 3, 2, 3);
    const v128_t Low = Shifted(wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(S.V), Scales));
    const v128_t Upper = Shifted(wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(High), Scales));
    const v128_t Whole = wasm_i32x4_shuffle(Low, Upper, 0, 2, 4, 6);
    const v128_t Inside = wasm_i32x4_shuffle(InIntRange(Low), InIntRange(Upper), 0, 2, 4, 6);
    return wasm_v128_bitselect(Whole, wasm_i32x4_splat(INT32_MIN), Inside);
  }

  static Floats Load(const float* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return {wasm_v128_load(At)};
    float Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return {wasm_v128_load(Lanes)};
  }
  static Ints Load(const uint32_t* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return wasm_v128_load(At);
    uint32_t Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return wasm_v128_load(Lanes);
  }
  // As SSE4.1's: lanes left out read the texel at Base and are blended away.
  static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    if (Mask == LaneByLane::All4) return Words(Offsets, Base);
    return Blend(Otherwise, Mask, Words(wasm_v128_and(Offsets, Vector(Mask)), Base));
  }
  static void Store(float* At, uint32_t Mask, Floats X) {
    if (Mask == LaneByLane::All4) return wasm_v128_store(At, X.V);
    float Lanes[4];
    wasm_v128_store(Lanes, X.V);
    LaneByLane::Copy(At, Lanes, Mask);
  }
  static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    if (Mask == LaneByLane::All4) return wasm_v128_store(At, X);
    uint32_t Lanes[4];
    wasm_v128_store(Lanes, X);
    LaneByLane::Copy(At, Lanes, Mask);
  }

 private:
  // One load from the table of the sixteen masks, where testing the bits took five instructions.
  static Ints Vector(uint32_t Mask) { return wasm_v128_load(LaneByLane::Masks4[Mask & 0xF]); }
  // The words at Base + Offsets, lane by lane.
  static Ints Words(Ints Offsets, const uint8_t* Base) {
    return wasm_i32x4_make(LaneByLane::Word(Base, wasm_i32x4_extract_lane(Offsets, 0)),
                           LaneByLane::Word(Base, wasm_i32x4_extract_lane(Offsets, 1)),
                           LaneByLane::Word(Base, wasm_i32x4_extract_lane(Offsets, 2)),
                           LaneByLane::Word(Base, wasm_i32x4_extract_lane(Offsets, 3)));
  }
  static constexpr double Shift = 0x1.8p52;
  // Products + 1.5 2^52: the sum, rounded to a whole number.
  static v128_t Shifted(v128_t Products) {
    return wasm_f64x2_add(Products, wasm_f64x2_splat(Shift));
  }
  // Whether a shifted product's whole number lies in -2^31 .. 2^31 - 1: all ones or zeros, in
  // 64-bit lanes. A NaN, or a product beyond 2^51 where the sum's bits are no longer the whole
  // number, lies outside.
  static v128_t InIntRange(v128_t Shifted) {
    return wasm_v128_and(wasm_f64x2_ge(Shifted, wasm_f64x2_splat(Shift - 0x1p31)),
                         wasm_f64x2_lt(Shifted, wasm_f64x2_splat(Shift + 0x1p31)));
  }
};
#endif
