// Four lanes of SSE4.1, x86-64's narrowest wrapper of the lane walk's vocabulary (lanes.h says
// what each operation keeps; include lanes.h, not this). Compiled into functions of their own
// with the target attribute, chosen at start-up, so that the program runs on any x86-64.
#pragma once
#if defined(__x86_64__)
#include <immintrin.h>

#include "renderer/lanes.h"

#define ORVANE_SSE41 __attribute__((target("sse4.1,popcnt")))

struct TLanes4 {
  static constexpr int Count = 4;
  static constexpr bool MasksMemory = false;
  using Ints = __m128i;
  using Floats = __m128;

  ORVANE_SSE41 static Ints Splat(int32_t X) { return _mm_set1_epi32(X); }
  ORVANE_SSE41 static Floats Splat(float X) { return _mm_set1_ps(X); }
  ORVANE_SSE41 static Ints Iota() { return _mm_setr_epi32(0, 1, 2, 3); }
  ORVANE_SSE41 static Ints AsInts(Floats X) { return _mm_castps_si128(X); }
  ORVANE_SSE41 static Floats AsFloats(Ints X) { return _mm_castsi128_ps(X); }

  ORVANE_SSE41 static Ints Add(Ints A, Ints B) { return _mm_add_epi32(A, B); }
  ORVANE_SSE41 static Ints Sub(Ints A, Ints B) { return _mm_sub_epi32(A, B); }
  ORVANE_SSE41 static Ints Mul(Ints A, Ints B) { return _mm_mullo_epi32(A, B); }
  ORVANE_SSE41 static Ints Times4(Ints A) { return _mm_slli_epi32(A, 2); }
  ORVANE_SSE41 static Ints And(Ints A, Ints B) { return _mm_and_si128(A, B); }
  ORVANE_SSE41 static Floats Add(Floats A, Floats B) { return _mm_add_ps(A, B); }
  ORVANE_SSE41 static Floats Mul(Floats A, Floats B) { return _mm_mul_ps(A, B); }
  ORVANE_SSE41 static Floats Div(Floats A, Floats B) { return _mm_div_ps(A, B); }

  ORVANE_SSE41 static Ints ShiftIn(Ints Values, Ints Before) {
    return _mm_alignr_epi8(Values, Before, 12);
  }
  ORVANE_SSE41 static Ints Reverse(Ints X) { return _mm_shuffle_epi32(X, 0x1B); }
  ORVANE_SSE41 static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  // By bytes: lane k's four bytes are 4 Index[k] .. 4 Index[k] + 3.
  ORVANE_SSE41 static Ints Permute(Ints X, Ints Index) {
    const Ints Bytes = _mm_add_epi32(_mm_mullo_epi32(Index, Splat(0x04040404)), Splat(0x03020100));
    return _mm_shuffle_epi8(X, Bytes);
  }
  ORVANE_SSE41 static uint32_t Lane(Ints X, int K) {
    return uint32_t(_mm_cvtsi128_si32(Permute(X, Splat(K))));
  }

  ORVANE_SSE41 static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return Among & ~uint32_t(_mm_movemask_ps(AsFloats(_mm_cmpeq_epi32(A, B))));
  }
  ORVANE_SSE41 static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return Among & uint32_t(_mm_movemask_ps(_mm_cmplt_ps(A, B)));
  }
  ORVANE_SSE41 static uint32_t AtMost(Ints A, Ints Max) {
    return uint32_t(_mm_movemask_ps(AsFloats(_mm_cmpeq_epi32(_mm_min_epu32(A, Max), A))));
  }
  ORVANE_SSE41 static Ints Blend(Ints A, uint32_t Mask, Ints B) {
    return _mm_blendv_epi8(A, B, Vector(Mask));
  }

  ORVANE_SSE41 static Ints RoundedProducts(Floats S, double Scale) {
    const __m128d Scales = _mm_set1_pd(Scale);
    const __m128i Low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(S), Scales));
    const __m128i High = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(S, S)), Scales));
    return _mm_unpacklo_epi64(Low, High);
  }

  ORVANE_SSE41 static Floats Load(const float* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return _mm_loadu_ps(At);
    alignas(16) float Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return _mm_load_ps(Lanes);
  }
  ORVANE_SSE41 static Ints Load(const uint32_t* At, uint32_t Mask) {
    if (Mask == LaneByLane::All4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
    alignas(16) uint32_t Lanes[4] = {};
    LaneByLane::Copy(Lanes, At, Mask);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(Lanes));
  }
  // Lanes left out read the texel at Base (every texture has one) and are then blended away: no
  // branch; one mask vector serves both.
  ORVANE_SSE41 static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    if (Mask == LaneByLane::All4) return Words(Offsets, Base);
    const Ints Kept = Vector(Mask);
    return _mm_blendv_epi8(Otherwise, Words(_mm_and_si128(Offsets, Kept), Base), Kept);
  }
  ORVANE_SSE41 static void Store(float* At, uint32_t Mask, Floats X) {
    Store(reinterpret_cast<uint32_t*>(At), Mask, AsInts(X));
  }
  ORVANE_SSE41 static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    if (Mask == LaneByLane::All4) return _mm_storeu_si128(reinterpret_cast<__m128i*>(At), X);
    if (Mask & 1) At[0] = uint32_t(_mm_cvtsi128_si32(X));
    if (Mask & 2) At[1] = uint32_t(_mm_extract_epi32(X, 1));
    if (Mask & 4) At[2] = uint32_t(_mm_extract_epi32(X, 2));
    if (Mask & 8) At[3] = uint32_t(_mm_extract_epi32(X, 3));
  }

 private:
  // All ones in the lanes of Mask: one load from a table of the sixteen.
  ORVANE_SSE41 static Ints Vector(uint32_t Mask) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(LaneByLane::Masks4[Mask]));
  }
  // The words at Base + Offsets, lane by lane; the offsets leave the vector two at a time.
  ORVANE_SSE41 static Ints Words(Ints Offsets, const uint8_t* Base) {
    const uint64_t Low = uint64_t(_mm_cvtsi128_si64(Offsets));
    const uint64_t High = uint64_t(_mm_extract_epi64(Offsets, 1));
    Ints Words = _mm_cvtsi32_si128(LaneByLane::Word(Base, int32_t(uint32_t(Low))));
    Words = _mm_insert_epi32(Words, LaneByLane::Word(Base, int32_t(uint32_t(Low >> 32))), 1);
    Words = _mm_insert_epi32(Words, LaneByLane::Word(Base, int32_t(uint32_t(High))), 2);
    return _mm_insert_epi32(Words, LaneByLane::Word(Base, int32_t(uint32_t(High >> 32))), 3);
  }
};
#endif
