#include "renderer/column_walk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "renderer/backbuffer.h"
#include "renderer/float_steps.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some results from deliberately undefined registers and then
// warn about them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define ORVANE_WIDE_WALKS 1
#define ORVANE_AVX2 __attribute__((target("avx2")))
#define ORVANE_AVX512 __attribute__((target("avx512f,avx2")))
#endif

void TRunning::Advance(int64_t Steps) {
  U = AdvanceFloat(U, DU, Steps);
  V = AdvanceFloat(V, DV, Steps);
  Z = AdvanceFloat(Z, DZ, Steps);
}

namespace {

// ---- one column at a time -------------------------------------------------------------------

// Scale x s rounded half to even, as an index; Limit + 1 (outside) when the product is not
// finite or does not round into 0..Limit. The product of an integer below 2^29 and a float is
// exact in double, as it is in the wide format.
inline uint32_t TexelIndex(double Scale, float S, uint32_t Limit) {
#if ORVANE_WIDE_WALKS
  // Rounds in the current mode (to nearest, halves to even); a value that is not finite or too
  // large for an int gives INT_MIN, outside every texture.
  const int32_t Index = _mm_cvtsd_si32(_mm_set_sd(Scale * double(S)));
  return uint32_t(Index) <= Limit ? uint32_t(Index) : Limit + 1;
#else
  const double Rounded = std::nearbyint(Scale * double(S));
  return Rounded >= 0.0 && Rounded <= double(Limit) ? uint32_t(Rounded) : Limit + 1;
#endif
}

// The frame pixel for texture coordinates (S, T): the texel's red, green and blue as $00RRGGBB,
// or the fixed green outside the texture.
inline uint32_t TexelColour(const TTexels& Texels, float S, float T) {
  const uint32_t TX = TexelIndex(Texels.ScaleX, S, Texels.MaxX);
  const uint32_t TY = TexelIndex(Texels.ScaleY, T, Texels.MaxY);
  if (TX > Texels.MaxX || TY > Texels.MaxY) return OutsideTextureColor;
  if (Texels.Direct) {
    // Bytes blue, green, red, x: the word without its fourth byte is the frame pixel.
    uint32_t Word;
    std::memcpy(&Word, Texels.Row0 + intptr_t(TY) * Texels.RowStep + 4 * intptr_t(TX), 4);
    return Word & 0x00FFFFFFu;
  }
  const uint32_t Color = Texels.Accessor->GetPixel(int(TX), int(TY));  // TColor: red low
  return RGBA(uint8_t(Color), uint8_t(Color >> 8), uint8_t(Color >> 16), 0);
}

int32_t WalkPlain(TRunning& R, TCursor& C, int32_t Count, const TTexels& Texels) {
  int32_t Drawn = 0;
  for (int32_t I = 0; I < Count; ++I) {
    if (*C.Depth < R.Z) {  // strict: an equal 1/w keeps the earlier pixel
      *C.Depth = R.Z;
      ++Drawn;
      const float Reciprocal = 1.0f / R.Z;  // R.Z > 0: the depth plane holds nothing below 0
      const uint32_t Pixel = TexelColour(Texels, R.U * Reciprocal, R.V * Reciprocal);
      C.Colour[0] = Pixel;
      C.Colour[C.PlaneWords] = Pixel;  // plane 1 keeps a copy of every pixel written
    }
    R.Advance();
    C.Advance(1);
  }
  return Drawn;
}

#if ORVANE_WIDE_WALKS

// ---- many columns at a time -----------------------------------------------------------------
//
// Inside a run of all three running values (float_steps.h) the value at k steps from the run's
// start is its bit pattern plus k times the run's bit step, so a block's values come without a
// serial chain of additions. Every other operation is the plain walk's, lane by lane: the same
// compare, quotient and products, conversions that round half to even (and give INT_MIN where
// the value is not finite or too large), texel words and stores. Lanes are in memory order: on
// a leftward walk lane k of a block is k columns left of its last lane.

struct TBlockStart {
  int32_t U, V, Z;              // bit patterns at the block's first column in walk order
  int32_t StepU, StepV, StepZ;  // bit steps of the run
};

ORVANE_AVX2 inline __m256i Indices8(__m256 S, __m256d Scale) {
  const __m128i Low =
      _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(S)), Scale));
  const __m128i High =
      _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(S, 1)), Scale));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
}

ORVANE_AVX2 inline __m256i Inside8(__m256i Index, uint32_t Max) {
  return _mm256_and_si256(_mm256_cmpgt_epi32(Index, _mm256_set1_epi32(-1)),
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(Max) + 1), Index));
}

// Blocks x 8 columns of one run.
ORVANE_AVX2 int32_t WalkBlocks8(TBlockStart B, TCursor& C, int32_t Blocks, const TTexels& T) {
  const bool Leftward = C.Step < 0;
  const __m256i Lanes = Leftward ? _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)
                                 : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i U = _mm256_add_epi32(_mm256_set1_epi32(B.U), _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(B.StepU)));
  __m256i V = _mm256_add_epi32(_mm256_set1_epi32(B.V), _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(B.StepV)));
  __m256i Z = _mm256_add_epi32(_mm256_set1_epi32(B.Z), _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(B.StepZ)));
  const __m256i NextU = _mm256_set1_epi32(8 * B.StepU), NextV = _mm256_set1_epi32(8 * B.StepV),
                NextZ = _mm256_set1_epi32(8 * B.StepZ);
  const __m256d ScaleX = _mm256_set1_pd(T.ScaleX), ScaleY = _mm256_set1_pd(T.ScaleY);
  const __m256i RowStep = _mm256_set1_epi32(int32_t(T.RowStep));
  const __m256i Green = _mm256_set1_epi32(int32_t(OutsideTextureColor));
  const __m256i ColourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256 One = _mm256_set1_ps(1.0f);
  int32_t Drawn = 0;
  for (int32_t Block = 0; Block < Blocks; ++Block) {
    float* Depth = Leftward ? C.Depth - 7 : C.Depth;
    uint32_t* Colour = Leftward ? C.Colour - 7 : C.Colour;
    const __m256 Zs = _mm256_castsi256_ps(Z);
    const __m256 Pass = _mm256_cmp_ps(_mm256_loadu_ps(Depth), Zs, _CMP_LT_OQ);  // strict; NaN fails
    const int Mask = _mm256_movemask_ps(Pass);
    if (Mask != 0) {
      const __m256 Reciprocal = _mm256_div_ps(One, Zs);
      const __m256i TX = Indices8(_mm256_mul_ps(_mm256_castsi256_ps(U), Reciprocal), ScaleX);
      const __m256i TY = Indices8(_mm256_mul_ps(_mm256_castsi256_ps(V), Reciprocal), ScaleY);
      const __m256i Valid = _mm256_and_si256(Inside8(TX, T.MaxX), Inside8(TY, T.MaxY));
      const __m256i Offset = _mm256_add_epi32(_mm256_mullo_epi32(TY, RowStep), _mm256_slli_epi32(TX, 2));
      const __m256i Texel = _mm256_mask_i32gather_epi32(
          Green, reinterpret_cast<const int*>(T.Row0), Offset,
          _mm256_and_si256(Valid, _mm256_castps_si256(Pass)), 1);
      const __m256i Pixel = _mm256_and_si256(Texel, ColourBits);  // green has no fourth byte
      const __m256i Write = _mm256_castps_si256(Pass);
      _mm256_maskstore_ps(Depth, Write, Zs);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(Colour), Write, Pixel);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(Colour + C.PlaneWords), Write, Pixel);
      Drawn += __builtin_popcount(unsigned(Mask));
    }
    U = _mm256_add_epi32(U, NextU);
    V = _mm256_add_epi32(V, NextV);
    Z = _mm256_add_epi32(Z, NextZ);
    C.Advance(8);
  }
  return Drawn;
}

// The columns the three running values can take in closed form from here, and their steps.
int64_t RunFromHere(const TRunning& R, TBlockStart& B) {
  const TFloatRun RU = FloatRun(R.U, R.DU), RV = FloatRun(R.V, R.DV), RZ = FloatRun(R.Z, R.DZ);
  B = TBlockStart{std::bit_cast<int32_t>(R.U), std::bit_cast<int32_t>(R.V), std::bit_cast<int32_t>(R.Z),
                  RU.BitStep, RV.BitStep, RZ.BitStep};
  return std::min({RU.Steps, RV.Steps, RZ.Steps});
}

void MoveOn(TRunning& R, const TBlockStart& B, int32_t Columns) {
  R.U = StepBits(R.U, B.StepU, Columns);
  R.V = StepBits(R.V, B.StepV, Columns);
  R.Z = StepBits(R.Z, B.StepZ, Columns);
}

// Eight columns a time inside runs; where a run is short (the running values near a binade edge,
// or near zero where binades are narrow) the plain walk takes eight columns before the next run
// is looked for, so that finding runs costs little next to the columns it saves.
int32_t WalkWide8(TRunning& R, TCursor& C, int32_t Count, const TTexels& T) {
  int32_t Drawn = 0;
  while (Count > 0) {
    TBlockStart B;
    // Every column taken in closed form is one step of the run: the next column starts there.
    const int32_t Columns = int32_t(std::min(RunFromHere(R, B), int64_t(Count))) / 8 * 8;
    if (Columns == 0) {
      const int32_t Plain = std::min(Count, 8);
      Drawn += WalkPlain(R, C, Plain, T);
      Count -= Plain;
      continue;
    }
    Drawn += WalkBlocks8(B, C, Columns / 8, T);
    MoveOn(R, B, Columns);
    Count -= Columns;
  }
  return Drawn;
}


// ---- sixteen columns at a time --------------------------------------------------------------
//
// A running value is taken to move by a constant bit step through a block, as it does within a
// binade (float_steps.h), and then checked: every lane must equal the lane before it plus the
// step, rounded to float, which is the plain walk's own addition done sixteen times at once.
// The first lane that fails gets that sum, a new bit step is taken from there, and the lanes
// after it are checked again. The checks, not the guess, make the values exact: a guess that
// misses (a binade edge, zero, a tie, a value that does not move) costs one more round.
//
// Lanes are in memory order: on a leftward walk, walk column j of a block is lane 15 - j.

template <bool Leftward>
constexpr int LaneOf(int Column) { return Leftward ? 15 - Column : Column; }

// The lanes of walk columns From .. 15.
template <bool Leftward>
constexpr __mmask16 ColumnsFrom(int From) {
  return __mmask16(Leftward ? 0xFFFFu >> From : 0xFFFFu << From);
}

// The lanes of walk columns 0 .. N - 1.
template <bool Leftward>
constexpr __mmask16 ColumnsBelow(int N) {
  return __mmask16(ColumnsFrom<Leftward>(0) & ~ColumnsFrom<Leftward>(N));
}

// The first walk column among Lanes (not empty).
template <bool Leftward>
inline int FirstColumn(__mmask16 Lanes) {
  return Leftward ? __builtin_clz(unsigned(Lanes)) - 16 : __builtin_ctz(unsigned(Lanes));
}

template <bool Leftward>
ORVANE_AVX512 inline __m512i WalkColumnOfLanes() {
  return Leftward ? _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                  : _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Lane by lane, the value of the walk column before: column 0's comes from column 15 of Before.
template <bool Leftward>
ORVANE_AVX512 inline __m512i PreviousColumn(__m512i Values, __m512i Before) {
  return Leftward ? _mm512_alignr_epi32(Before, Values, 1) : _mm512_alignr_epi32(Values, Before, 15);
}

ORVANE_AVX512 inline uint32_t LaneBits(__m512i Values, int Lane) {
  return uint32_t(_mm_cvtsi128_si32(
      _mm512_castsi512_si128(_mm512_permutexvar_epi32(_mm512_set1_epi32(Lane), Values))));
}

// One running value, a block at a time.
template <bool Leftward>
struct TLaneSum {
  float D;
  __m512 Ds;         // D in every lane
  uint32_t First;    // the bits guessed for the next block's first column
  int32_t BitStep;   // the guess's step from column to column
  __m512i Offsets;   // lane by lane: walk column x BitStep
  __m512i Previous;  // the values of the block before, checked; it was whole

  ORVANE_AVX512 void Guess(uint32_t Bits, int Column, int32_t Step) {
    BitStep = Step;
    Offsets = _mm512_mullo_epi32(WalkColumnOfLanes<Leftward>(), _mm512_set1_epi32(Step));
    First = Bits - uint32_t(Column) * uint32_t(Step);
  }

  // From X, exact, at the next block's first column.
  ORVANE_AVX512 void Start(float X) {
    Guess(std::bit_cast<uint32_t>(X), 0, int32_t(std::bit_cast<uint32_t>(X + D) - std::bit_cast<uint32_t>(X)));
    Previous = _mm512_setzero_si512();
  }

  // The values of the next block's columns Live; the lanes Trusted hold exact values already.
  ORVANE_AVX512 __m512 Next(int32_t N, __mmask16 Live, __mmask16 Trusted) {
    __m512i Values = _mm512_add_epi32(_mm512_set1_epi32(int32_t(First)), Offsets);
    __mmask16 Check = Live & ~Trusted;
    for (;;) {
      const __m512i Sums = _mm512_castps_si512(
          _mm512_add_ps(_mm512_castsi512_ps(PreviousColumn<Leftward>(Values, Previous)), Ds));
      const __mmask16 Wrong = _mm512_mask_cmpneq_epi32_mask(Check, Values, Sums);
      if (Wrong == 0) break;
      const int Column = FirstColumn<Leftward>(Wrong);
      const uint32_t Bits = LaneBits(Sums, LaneOf<Leftward>(Column));
      const float Value = std::bit_cast<float>(Bits);
      Guess(Bits, Column, int32_t(std::bit_cast<uint32_t>(Value + D) - Bits));
      Values = _mm512_mask_add_epi32(Values, ColumnsFrom<Leftward>(Column),
                                     _mm512_set1_epi32(int32_t(First)), Offsets);
      Check &= ColumnsFrom<Leftward>(Column + 1);
    }
    Previous = Values;
    First += uint32_t(N) * uint32_t(BitStep);
    return _mm512_castsi512_ps(Values);
  }
};

// u/w or v/w, wanted only in blocks that draw: it is brought up to such a block when one comes,
// so that the columns after a span's last drawn block, often binade after binade near zero,
// cost nothing, and hidden columns before it cost one jump a stretch.
template <bool Leftward>
struct TLazySum {
  TLaneSum<Leftward> Sum;  // guessing on from the last block, while Following
  float X;                 // otherwise: the value Behind columns before the next block's first
  int64_t Behind;
  bool Following;

  ORVANE_AVX512 void Hidden(int32_t N) {
    if (Following) {
      X = std::bit_cast<float>(LaneBits(Sum.Previous, LaneOf<Leftward>(15)));
      Behind = 1;
      Following = false;
    }
    Behind += N;
  }

  ORVANE_AVX512 __m512 Drawn(int32_t N, __mmask16 Live) {
    if (Following) return Sum.Next(N, Live, 0);
    Sum.Start(AdvanceFloat(X, Sum.D, Behind));
    Following = true;
    return Sum.Next(N, Live, ColumnsBelow<Leftward>(1));
  }
};

template <bool Leftward>
ORVANE_AVX512 TLaneSum<Leftward> LaneSum(float D) {
  return TLaneSum<Leftward>{D, _mm512_set1_ps(D), 0, 0, _mm512_setzero_si512(), _mm512_setzero_si512()};
}

ORVANE_AVX512 inline __m512i Indices16(__m512 S, __m512d Scale) {
  const __m256 High = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(S), 1));
  const __m256i Low16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(S)), Scale));
  const __m256i High16 = _mm512_cvtpd_epi32(_mm512_mul_pd(_mm512_cvtps_pd(High), Scale));
  return _mm512_inserti64x4(_mm512_castsi256_si512(Low16), High16, 1);
}

// The block's first lane in memory: on a leftward walk the cursor is at its last.
template <bool Leftward, class T>
T* BlockStart(T* Cursor) {
  return reinterpret_cast<T*>(uintptr_t(Cursor) - (Leftward ? 15 * sizeof(T) : 0));
}

// The lanes of a block (masked to Live) where the depth test passes: strict, and NaN fails.
template <bool Leftward>
ORVANE_AVX512 inline __mmask16 DepthPass(__m512 Z, __mmask16 Live, const TCursor& C) {
  return _mm512_mask_cmp_ps_mask(Live, _mm512_maskz_loadu_ps(Live, BlockStart<Leftward>(C.Depth)), Z,
                                 _CMP_LT_OQ);
}

// Draws the lanes Pass of a block whose running values U, V and Z are held lane by lane.
// Returns the pixels drawn.
template <bool Leftward>
ORVANE_AVX512 inline int32_t DrawBlock(__m512 U, __m512 V, __m512 Z, __mmask16 Pass,
                                       const TCursor& C, const TTexels& T) {
  float* Depth = BlockStart<Leftward>(C.Depth);
  uint32_t* Colour = BlockStart<Leftward>(C.Colour);
  const __m512 Reciprocal = _mm512_div_ps(_mm512_set1_ps(1.0f), Z);
  const __m512i TX = Indices16(_mm512_mul_ps(U, Reciprocal), _mm512_set1_pd(T.ScaleX));
  const __m512i TY = Indices16(_mm512_mul_ps(V, Reciprocal), _mm512_set1_pd(T.ScaleY));
  const __mmask16 Valid = _mm512_cmplt_epu32_mask(TX, _mm512_set1_epi32(int32_t(T.MaxX + 1))) &
                          _mm512_cmplt_epu32_mask(TY, _mm512_set1_epi32(int32_t(T.MaxY + 1)));
  const __m512i Offset = _mm512_add_epi32(
      _mm512_mullo_epi32(TY, _mm512_set1_epi32(int32_t(T.RowStep))), _mm512_slli_epi32(TX, 2));
  const __m512i Texel = _mm512_mask_i32gather_epi32(
      _mm512_set1_epi32(int32_t(OutsideTextureColor)), Valid & Pass, Offset, T.Row0, 1);
  const __m512i Pixel = _mm512_and_si512(Texel, _mm512_set1_epi32(0x00FFFFFF));  // green too
  _mm512_mask_storeu_ps(Depth, Pass, Z);
  _mm512_mask_storeu_epi32(Colour, Pass, Pixel);
  _mm512_mask_storeu_epi32(Colour + C.PlaneWords, Pass, Pixel);
  return __builtin_popcount(unsigned(Pass));
}

// Sixteen columns a time, the last block partial. 1/w goes first: where no lane passes the depth
// test, u/w and v/w are not wanted.
template <bool Leftward>
ORVANE_AVX512 int32_t WalkWide16(const TRunning& R, int32_t Skipped, const TCursor& At,
                                 int32_t Count, const TTexels& T) {
  TCursor C = At;
  TLaneSum<Leftward> Z = LaneSum<Leftward>(R.DZ);
  Z.Start(AdvanceFloat(R.Z, R.DZ, Skipped));
  __mmask16 ZTrusted = ColumnsBelow<Leftward>(1);
  TLazySum<Leftward> U{LaneSum<Leftward>(R.DU), R.U, Skipped, false};
  TLazySum<Leftward> V{LaneSum<Leftward>(R.DV), R.V, Skipped, false};
  int32_t Drawn = 0;
  while (Count > 0) {
    const int32_t N = std::min(Count, 16);
    const __mmask16 Live = ColumnsBelow<Leftward>(N);
    const __m512 Zs = Z.Next(N, Live, ZTrusted);
    ZTrusted = 0;
    const __mmask16 Pass = DepthPass<Leftward>(Zs, Live, C);
    if (Pass == 0) {
      U.Hidden(N);
      V.Hidden(N);
    } else {
      const __m512 Us = U.Drawn(N, Live);
      const __m512 Vs = V.Drawn(N, Live);
      Drawn += DrawBlock<Leftward>(Us, Vs, Zs, Pass, C, T);
    }
    C.Advance(N);
    Count -= N;
  }
  return Drawn;
}

// Asked on first use, which may come from another file's static initialisers: hence the
// explicit __builtin_cpu_init.
bool HasAvx2() {
  static const bool Has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return Has;
}
bool HasAvx512() {
  static const bool Has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));
  return Has;
}

#endif

// The walk set by SetColumnWalk; -1 until then, for the best one. Render threads read it.
std::atomic<int> ChosenWalk{-1};

}  // namespace

TColumnWalk BestColumnWalk() {
#if ORVANE_WIDE_WALKS
  if (HasAvx512()) return TColumnWalk::Wide16;
  if (HasAvx2()) return TColumnWalk::Wide8;
#endif
  return TColumnWalk::Plain;
}

void SetColumnWalk(TColumnWalk Walk) {
  ChosenWalk.store(std::min(int(Walk), int(BestColumnWalk())), std::memory_order_relaxed);
}

TColumnWalk CurrentColumnWalk() {
  const int Walk = ChosenWalk.load(std::memory_order_relaxed);
  return Walk < 0 ? BestColumnWalk() : TColumnWalk(Walk);
}

namespace {

// A walk that starts from the running values at its first column, given them Skipped columns
// before it.
template <int32_t (*Walk)(TRunning&, TCursor&, int32_t, const TTexels&)>
int32_t WalkFromSkipped(const TRunning& R, int32_t Skipped, const TCursor& At, int32_t Count,
                        const TTexels& T) {
  TCursor C = At;
  TRunning From = R;
  From.Advance(Skipped);
  return Walk(From, C, Count, T);
}

#if ORVANE_WIDE_WALKS
int32_t WalkSixteens(const TRunning& R, int32_t Skipped, const TCursor& C, int32_t Count,
                     const TTexels& T) {
  return C.Step < 0 ? WalkWide16<true>(R, Skipped, C, Count, T)
                    : WalkWide16<false>(R, Skipped, C, Count, T);
}
#endif

// The wide walks read texel words themselves: only a 32-bit texture has them.
TWalk ChosenWalkFor(bool Direct) {
#if ORVANE_WIDE_WALKS
  const TColumnWalk Chosen = CurrentColumnWalk();
  if (Direct && Chosen == TColumnWalk::Wide16) return WalkSixteens;
  if (Direct && Chosen == TColumnWalk::Wide8) return WalkFromSkipped<WalkWide8>;
#endif
  return WalkFromSkipped<WalkPlain>;
}

}  // namespace

TTexels TexelsOf(TQuickPixels& Pixels, int32_t Width, int32_t Height) {
  const uint32_t MaxX = uint32_t(Width - 1), MaxY = uint32_t(Height - 1);
  const bool Direct = Pixels.BitsPerPixel() == 32;
  return TTexels{&Pixels,       Pixels.ScanLine0(), Pixels.RowStep(), MaxX, MaxY, double(MaxX),
                 double(MaxY), Direct,             ChosenWalkFor(Direct)};
}
