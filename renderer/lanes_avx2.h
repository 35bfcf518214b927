// Eight lanes of AVX2 (lanes.h says what each operation keeps; include lanes.h, not this).
// Masked loads and stores and a gather: the lanes outside a mask are never touched.
#pragma once
#if defined(__x86_64__)
#include <immintrin.h>

#include "renderer/lanes.h"

// Lets the compiler use AVX2 in the functions that carry it, whatever the rest of the build
// targets; they may run only on a processor that has it.
#define ORVANE_AVX2 __attribute__((target("avx2")))

struct TLanes8 {
  static constexpr int Count = 8;
  static constexpr bool MasksMemory = true;
  using Ints = __m256i;
  using Floats = __m256;

  ORVANE_AVX2 static Ints Splat(int32_t X) { return _mm256_set1_epi32(X); }
  ORVANE_AVX2 static Floats Splat(float X) { return _mm256_set1_ps(X); }
  ORVANE_AVX2 static Ints Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  ORVANE_AVX2 static Ints AsInts(Floats X) { return _mm256_castps_si256(X); }
  ORVANE_AVX2 static Floats AsFloats(Ints X) { return _mm256_castsi256_ps(X); }

  ORVANE_AVX2 static Ints Add(Ints A, Ints B) { return _mm256_add_epi32(A, B); }
  ORVANE_AVX2 static Ints Sub(Ints A, Ints B) { return _mm256_sub_epi32(A, B); }
  ORVANE_AVX2 static Ints Mul(Ints A, Ints B) { return _mm256_mullo_epi32(A, B); }
  ORVANE_AVX2 static Ints Times4(Ints A) { return _mm256_slli_epi32(A, 2); }
  ORVANE_AVX2 static Ints And(Ints A, Ints B) { return _mm256_and_si256(A, B); }
  ORVANE_AVX2 static Floats Add(Floats A, Floats B) { return _mm256_add_ps(A, B); }
  ORVANE_AVX2 static Floats Mul(Floats A, Floats B) { return _mm256_mul_ps(A, B); }
  ORVANE_AVX2 static Floats Div(Floats A, Floats B) { return _mm256_div_ps(A, B); }

  ORVANE_AVX2 static Ints ShiftIn(Ints Values, Ints Before) {
    // The byte shift below works within each 128-bit half, so each half needs the four lanes that
    // precede it. With Before 0..7 and Values 8..15, Across is 4 5 6 7 | 8 9 10 11, and the result
    // is 7 8 9 10 | 11 12 13 14.
    const Ints Across = _mm256_permute2x128_si256(Before, Values, 0x21);  // Before high, Values low
    return _mm256_alignr_epi8(Values, Across, 12);
  }
  ORVANE_AVX2 static Ints Reverse(Ints X) {
    return _mm256_permutevar8x32_epi32(X, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  }
  ORVANE_AVX2 static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  ORVANE_AVX2 static Ints Permute(Ints X, Ints Index) {
    // Only the low three bits of an index count, so 8 would read lane 0.
    return _mm256_permutevar8x32_epi32(X, Index);
  }
  ORVANE_AVX2 static uint32_t Lane(Ints X, int K) {
    // K may be a run-time value, which an extract instruction's immediate cannot be; so lane K is
    // moved to lane 0 and read there.
    return uint32_t(_mm256_cvtsi256_si32(Permute(X, Splat(K))));
  }

  ORVANE_AVX2 static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    // The complement also sets the bits above lane 7; Among clears them, so it must have none of
    // its own there.
    return Among & ~uint32_t(_mm256_movemask_ps(AsFloats(_mm256_cmpeq_epi32(A, B))));
  }
  ORVANE_AVX2 static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return Among & uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(A, B, _CMP_LT_OQ)));
  }
  ORVANE_AVX2 static uint32_t AtMost(Ints A, Ints Max) {
    // AVX2 compares integers only as signed. The unsigned minimum equals A just where A <= Max, so
    // a negative A fails too: with Max 5, -1 gives a minimum of 5.
    return uint32_t(_mm256_movemask_ps(AsFloats(_mm256_cmpeq_epi32(_mm256_min_epu32(A, Max), A))));
  }
  ORVANE_AVX2 static Ints Blend(Ints A, uint32_t Mask, Ints B) {
    return _mm256_blendv_epi8(A, B, Vector(Mask));
  }

  ORVANE_AVX2 static Ints RoundedProducts(Floats S, double Scale) {
    const __m256d Scales = _mm256_set1_pd(Scale);
    // Eight doubles need two vectors, so each half is widened, multiplied and rounded by itself. A
    // product of 2.5 becomes 2, and 3.5 becomes 4.
    const __m128i Low = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(S)), Scales));
    const __m128i High = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(S, 1)), Scales));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
  }

  ORVANE_AVX2 static Floats Load(const float* At, uint32_t Mask) {
    // Lanes outside the mask come back as zero.
    return _mm256_maskload_ps(At, Vector(Mask));
  }
  ORVANE_AVX2 static Ints Load(const uint32_t* At, uint32_t Mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(At), Vector(Mask));
  }
  ORVANE_AVX2 static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    // The last argument is the scale: 1 makes Offsets signed byte counts, not word indices.
    return _mm256_mask_i32gather_epi32(Otherwise, reinterpret_cast<const int*>(Base), Offsets,
                                       Vector(Mask), 1);
  }
  ORVANE_AVX2 static void Store(float* At, uint32_t Mask, Floats X) {
    _mm256_maskstore_ps(At, Vector(Mask), X);
  }
  ORVANE_AVX2 static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(At), Vector(Mask), X);
  }

 private:
  // All ones in the lanes of Mask.
  ORVANE_AVX2 static Ints Vector(uint32_t Mask) {
    const Ints Bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    // Each lane keeps its own bit of the mask and compares it with that bit's weight. Mask 5
    // leaves 1 0 4 0 and zeros, so lanes 0 and 2 become all ones.
    return _mm256_cmpeq_epi32(_mm256_and_si256(Splat(int32_t(Mask)), Bits), Bits);
  }
};
#endif
