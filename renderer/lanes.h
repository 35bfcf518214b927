// The vector vocabulary of the wide column walk (wide_walk.inc), at two widths: eight lanes of
// AVX2 and sixteen of AVX-512. The walk is written once against these names; a new width is a new
// wrapper here. A mask is an unsigned whose bit k stands for lane k.
//
// Each operation is the same instruction in every lane, with the rounding of the scalar one: float
// sums, products and quotients round to nearest, and a conversion to int rounds in the current
// mode (to nearest, halves to even), giving INT_MIN where the value is not finite or too large.
#pragma once
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#define ORVANE_AVX2 __attribute__((target("avx2")))
#define ORVANE_AVX512 __attribute__((target("avx512f,avx2")))

struct TLanes8 {
  static constexpr int Count = 8;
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

  // Lane k takes Values' lane k - 1; lane 0 takes Before's last lane.
  ORVANE_AVX2 static Ints ShiftIn(Ints Values, Ints Before) {
    const Ints Across = _mm256_permute2x128_si256(Before, Values, 0x21);  // Before high, Values low
    return _mm256_alignr_epi8(Values, Across, 12);
  }
  ORVANE_AVX2 static Ints Reverse(Ints X) {
    return _mm256_permutevar8x32_epi32(X, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  }
  ORVANE_AVX2 static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  // Lane k takes X's lane Index[k].
  ORVANE_AVX2 static Ints Permute(Ints X, Ints Index) {
    return _mm256_permutevar8x32_epi32(X, Index);
  }
  ORVANE_AVX2 static uint32_t Lane(Ints X, int K) {
    return uint32_t(_mm256_cvtsi256_si32(Permute(X, Splat(K))));
  }

  // The lanes of Among where A and B differ.
  ORVANE_AVX2 static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return Among & ~uint32_t(_mm256_movemask_ps(AsFloats(_mm256_cmpeq_epi32(A, B))));
  }
  // The lanes of Among where A < B; a NaN on either side fails.
  ORVANE_AVX2 static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return Among & uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(A, B, _CMP_LT_OQ)));
  }
  // The lanes where A, taken as unsigned, is at most Max.
  ORVANE_AVX2 static uint32_t AtMost(Ints A, uint32_t Max) {
    return uint32_t(_mm256_movemask_ps(
        AsFloats(_mm256_cmpeq_epi32(_mm256_min_epu32(A, Splat(int32_t(Max))), A))));
  }
  // B in the lanes of Mask, A elsewhere.
  ORVANE_AVX2 static Ints Blend(Ints A, uint32_t Mask, Ints B) {
    return _mm256_blendv_epi8(A, B, Vector(Mask));
  }

  // Round(Scale x S) lane by lane, the product taken in double, where it is exact.
  ORVANE_AVX2 static Ints RoundedProducts(Floats S, double Scale) {
    const __m256d Scales = _mm256_set1_pd(Scale);
    const __m128i Low = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(S)), Scales));
    const __m128i High = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(S, 1)), Scales));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
  }

  // Memory: only the lanes of Mask are read or written; the others may lie outside any object.
  ORVANE_AVX2 static Floats Load(const float* At, uint32_t Mask) {
    return _mm256_maskload_ps(At, Vector(Mask));
  }
  // The 32-bit words at Base + Offsets in the lanes of Mask, Otherwise elsewhere.
  ORVANE_AVX2 static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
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
    return _mm256_cmpeq_epi32(_mm256_and_si256(Splat(int32_t(Mask)), Bits), Bits);
  }
};

struct TLanes16 {
  static constexpr int Count = 16;
  using Ints = __m512i;
  using Floats = __m512;

  ORVANE_AVX512 static Ints Splat(int32_t X) { return _mm512_set1_epi32(X); }
  ORVANE_AVX512 static Floats Splat(float X) { return _mm512_set1_ps(X); }
  ORVANE_AVX512 static Ints Iota() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  ORVANE_AVX512 static Ints AsInts(Floats X) { return _mm512_castps_si512(X); }
  ORVANE_AVX512 static Floats AsFloats(Ints X) { return _mm512_castsi512_ps(X); }

  ORVANE_AVX512 static Ints Add(Ints A, Ints B) { return _mm512_add_epi32(A, B); }
  ORVANE_AVX512 static Ints Sub(Ints A, Ints B) { return _mm512_sub_epi32(A, B); }
  ORVANE_AVX512 static Ints Mul(Ints A, Ints B) { return _mm512_mullo_epi32(A, B); }
  ORVANE_AVX512 static Ints Times4(Ints A) { return _mm512_slli_epi32(A, 2); }
  ORVANE_AVX512 static Ints And(Ints A, Ints B) { return _mm512_and_si512(A, B); }
  ORVANE_AVX512 static Floats Add(Floats A, Floats B) { return _mm512_add_ps(A, B); }
  ORVANE_AVX512 static Floats Mul(Floats A, Floats B) { return _mm512_mul_ps(A, B); }
  ORVANE_AVX512 static Floats Div(Floats A, Floats B) { return _mm512_div_ps(A, B); }

  ORVANE_AVX512 static Ints ShiftIn(Ints Values, Ints Before) {
    return _mm512_alignr_epi32(Values, Before, 15);
  }
  ORVANE_AVX512 static Ints Reverse(Ints X) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), X);
  }
  ORVANE_AVX512 static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  ORVANE_AVX512 static Ints Permute(Ints X, Ints Index) { return _mm512_permutexvar_epi32(Index, X); }
  ORVANE_AVX512 static uint32_t Lane(Ints X, int K) {
    return uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(Permute(X, Splat(K)))));
  }

  ORVANE_AVX512 static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return _mm512_mask_cmpneq_epi32_mask(__mmask16(Among), A, B);
  }
  ORVANE_AVX512 static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return _mm512_mask_cmp_ps_mask(__mmask16(Among), A, B, _CMP_LT_OQ);
  }
  ORVANE_AVX512 static uint32_t AtMost(Ints A, uint32_t Max) {
    return _mm512_cmple_epu32_mask(A, Splat(int32_t(Max)));
  }
  ORVANE_AVX512 static Ints Blend(Ints A, uint32_t Mask, Ints B) {
    return _mm512_mask_blend_epi32(__mmask16(Mask), A, B);
  }

  ORVANE_AVX512 static Ints RoundedProducts(Floats S, double Scale) {
    const __m512d Scales = _mm512_set1_pd(Scale);
    const __m256 High = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(S), 1));
    const __m256i Low16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(S)), Scales));
    const __m256i High16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(High), Scales));
    return _mm512_inserti64x4(_mm512_castsi256_si512(Low16), High16, 1);
  }

  ORVANE_AVX512 static Floats Load(const float* At, uint32_t Mask) {
    return _mm512_maskz_loadu_ps(__mmask16(Mask), At);
  }
  ORVANE_AVX512 static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    return _mm512_mask_i32gather_epi32(Otherwise, __mmask16(Mask), Offsets, Base, 1);
  }
  ORVANE_AVX512 static void Store(float* At, uint32_t Mask, Floats X) {
    _mm512_mask_storeu_ps(At, __mmask16(Mask), X);
  }
  ORVANE_AVX512 static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    _mm512_mask_storeu_epi32(At, __mmask16(Mask), X);
  }
};

#endif
