// The vector vocabulary of the wide column walk (wide_walk.inc), at three widths: four lanes of
// SSE4.1 (x86-64), NEON (ARM64) or WebAssembly SIMD128, eight of AVX2 and sixteen of AVX-512. The
// walk is written once against these names; a width is a wrapper here. A mask is an unsigned
// whose bit k stands for lane k.
//
// Each operation is the same instruction in every lane, with the rounding of the scalar one: float
// sums, products and quotients round to nearest, and a conversion to int rounds in the current
// mode (to nearest, halves to even), giving INT_MIN where the value is not finite or too large.
// (NEON and SIMD128 convert by saturating instead: their RoundedProducts make the INT_MIN
// themselves. ARM64's NEON keeps subnormals, unlike 32-bit ARM's, and SIMD128's float arithmetic
// is IEEE's.)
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
#include <immintrin.h>

#define ORVANE_SSE41 __attribute__((target("sse4.1,popcnt")))
#define ORVANE_AVX2 __attribute__((target("avx2")))
#define ORVANE_AVX512 __attribute__((target("avx512f,avx2")))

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
  // The lanes where A, taken as unsigned, is at most Max's.
  ORVANE_AVX2 static uint32_t AtMost(Ints A, Ints Max) {
    return uint32_t(_mm256_movemask_ps(AsFloats(_mm256_cmpeq_epi32(_mm256_min_epu32(A, Max), A))));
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
  ORVANE_AVX2 static Ints Load(const uint32_t* At, uint32_t Mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(At), Vector(Mask));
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
  ORVANE_AVX512 static uint32_t AtMost(Ints A, Ints Max) {
    return _mm512_cmple_epu32_mask(A, Max);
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
  ORVANE_AVX512 static Ints Load(const uint32_t* At, uint32_t Mask) {
    return _mm512_maskz_loadu_epi32(__mmask16(Mask), At);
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

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>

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

  static Ints ShiftIn(Ints Values, Ints Before) { return vextq_s32(Before, Values, 3); }
  static Ints Reverse(Ints X) {
    const Ints Pairs = vrev64q_s32(X);  // 1 0 3 2
    return vextq_s32(Pairs, Pairs, 2);
  }
  static Floats Reverse(Floats X) { return AsFloats(Reverse(AsInts(X))); }
  // By bytes: lane k's four bytes are 4 Index[k] .. 4 Index[k] + 3.
  static Ints Permute(Ints X, Ints Index) {
    const Ints Bytes = vaddq_s32(vmulq_s32(Index, Splat(0x04040404)), Splat(0x03020100));
    return vreinterpretq_s32_u8(vqtbl1q_u8(vreinterpretq_u8_s32(X), vreinterpretq_u8_s32(Bytes)));
  }
  static uint32_t Lane(Ints X, int K) { return uint32_t(vgetq_lane_s32(Permute(X, Splat(K)), 0)); }

  static uint32_t Different(uint32_t Among, Ints A, Ints B) {
    return Among & ~Bits(vceqq_s32(A, B));
  }
  static uint32_t Less(uint32_t Among, Floats A, Floats B) { return Among & Bits(vcltq_f32(A, B)); }
  static uint32_t AtMost(Ints A, Ints Max) {
    return Bits(vcleq_u32(vreinterpretq_u32_s32(A), vreinterpretq_u32_s32(Max)));
  }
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
    const Ints At = vandq_s32(Offsets, vreinterpretq_s32_u32(Vector(Mask)));
    return Blend(Otherwise, Mask, Words(At, Base));
  }
  static void Store(float* At, uint32_t Mask, Floats X) {
    if (Mask == LaneByLane::All4) return vst1q_f32(At, X);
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
    return vaddvq_u32(vandq_u32(Lanes, vld1q_u32(Weights)));
  }
  static uint32x4_t Vector(uint32_t Mask) {
    static constexpr uint32_t Weights[4] = {1, 2, 4, 8};
    const uint32x4_t W = vld1q_u32(Weights);
    return vceqq_u32(vandq_u32(vdupq_n_u32(Mask), W), W);
  }
  // The words at Base + Offsets, lane by lane.
  static Ints Words(Ints Offsets, const uint8_t* Base) {
    Ints Words = vdupq_n_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 0)));
    Words = vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 1)), Words, 1);
    Words = vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 2)), Words, 2);
    return vsetq_lane_s32(LaneByLane::Word(Base, vgetq_lane_s32(Offsets, 3)), Words, 3);
  }
  static int32x2_t ToInts(float64x2_t Products) {
    const float64x2_t Rounded = vrndnq_f64(Products);
    const uint64x2_t Inside = vandq_u64(vcgeq_f64(Rounded, vdupq_n_f64(-2147483648.0)),
                                        vcltq_f64(Rounded, vdupq_n_f64(2147483648.0)));
    const float64x2_t Kept = vbslq_f64(Inside, Rounded, vdupq_n_f64(-2147483648.0));
    return vmovn_s64(vcvtq_s64_f64(Kept));
  }
};

#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>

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
