// Sixteen lanes of AVX-512 (lanes.h says what each operation keeps; include lanes.h, not this).
// Masks are the instruction set's own mask registers.
#pragma once
#if defined(__x86_64__)
#include <immintrin.h>

#include "renderer/lanes.h"

// Names no AVX-512 extension beyond the foundation set, so an intrinsic that needs DQ, BW or VL
// will not compile in these functions.
#define ORVANE_AVX512 __attribute__((target("avx512f,avx2")))

struct TLanes16 {
  static constexpr int Count = 16;
  static constexpr bool MasksMemory = true;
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
    // Unlike the AVX2 byte shift, this one crosses the whole register. It takes sixteen lanes from
    // lane 15 of Before followed by Values: with Before 0..15 and Values 16..31, the result is
    // 15..30.
    return _mm512_alignr_epi32(Values, Before, 15);
  }
  ORVANE_AVX512 static Ints Reverse(Ints X) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), X);
  }
  ORVANE_AVX512 static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  // The intrinsic takes the index first, the reverse of AVX2's permutevar8x32. Only the low four
  // bits of each index count.
  ORVANE_AVX512 static Ints Permute(Ints X, Ints Index) { return _mm512_permutexvar_epi32(Index, X); }
  ORVANE_AVX512 static uint32_t Lane(Ints X, int K) {
    // Brings lane K down to lane 0, since K need not be a compile-time constant.
    return uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(Permute(X, Splat(K)))));
  }

  ORVANE_AVX512 static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    // The compare itself is masked: lanes outside Among give 0, and the sixteen-bit result widens
    // with zeros above, so no further And is needed.
    return _mm512_mask_cmpneq_epi32_mask(__mmask16(Among), A, B);
  }
  ORVANE_AVX512 static uint32_t Less(uint32_t Among, Floats A, Floats B) {
    return _mm512_mask_cmp_ps_mask(__mmask16(Among), A, B, _CMP_LT_OQ);
  }
  ORVANE_AVX512 static uint32_t AtMost(Ints A, Ints Max) {
    // A true unsigned compare, so a negative A counts as 2^31 or more and fails against any Max
    // that is not negative.
    return _mm512_cmple_epu32_mask(A, Max);
  }
  ORVANE_AVX512 static Ints Blend(Ints A, uint32_t Mask, Ints B) {
    // A set bit picks the last operand, here B.
    return _mm512_mask_blend_epi32(__mmask16(Mask), A, B);
  }

  ORVANE_AVX512 static Ints RoundedProducts(Floats S, double Scale) {
    const __m512d Scales = _mm512_set1_pd(Scale);
    // Taking the upper eight floats directly would need AVX512DQ. The foundation set can extract
    // four doubles, the same 256 bits, and the casts around it change no bits.
    const __m256 High = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(S), 1));
    // Sixteen products take two vectors of eight doubles; each conversion gives eight ints, joined
    // below with the low lanes first.
    const __m256i Low16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(S)), Scales));
    const __m256i High16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(High), Scales));
    return _mm512_inserti64x4(_mm512_castsi256_si512(Low16), High16, 1);
  }

  ORVANE_AVX512 static Floats Load(const float* At, uint32_t Mask) {
    // Lanes left out become zero and cannot fault, and At needs no alignment beyond a float's.
    return _mm512_maskz_loadu_ps(__mmask16(Mask), At);
  }
  ORVANE_AVX512 static Ints Load(const uint32_t* At, uint32_t Mask) {
    return _mm512_maskz_loadu_epi32(__mmask16(Mask), At);
  }
  ORVANE_AVX512 static Ints Gather(Ints Otherwise, uint32_t Mask, Ints Offsets, const uint8_t* Base) {
    // Here the offsets come before the base, unlike in the AVX2 intrinsic; the scale of 1 again
    // makes them bytes. With an empty mask nothing is read and Otherwise is returned.
    return _mm512_mask_i32gather_epi32(Otherwise, __mmask16(Mask), Offsets, Base, 1);
  }
  ORVANE_AVX512 static void Store(float* At, uint32_t Mask, Floats X) {
    // Words outside the mask are not written at all, not even with their old values.
    _mm512_mask_storeu_ps(At, __mmask16(Mask), X);
  }
  ORVANE_AVX512 static void Store(uint32_t* At, uint32_t Mask, Ints X) {
    _mm512_mask_storeu_epi32(At, __mmask16(Mask), X);
  }
};
#endif
