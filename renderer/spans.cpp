// Span filling.
//
// RenderScanLines reads the spans recorded since the last ClearBackBuffer, culls those wholly
// beside the buffer (their Poly becomes -1), and fills the rest column by column: a strict 1/w
// depth test, one reciprocal per drawn pixel for perspective-correct texturing, and the texel
// written as the frame pixel. It leaves the depth plane, the colour planes and PixelCount.
//
// Running values are float and rounded at every column, exactly as a column-by-column walk
// from the first end would give them; the walk below only moves the bounds tests out of it.
// Rows are independent of each other, so the bands of rows (bands.h) are filled at once.
#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVANE_WIDE_WALK 1
#endif

#include "pixels/quick_pixels.h"
#include "renderer/backbuffer.h"
#include "renderer/bands.h"
#include "renderer/float_steps.h"
#include "renderer/rasterizer.h"
#include "renderer/textures.h"

int32_t PixelCount = 0;

namespace {

using Wide = long double;

constexpr uint32_t OutsideTextureColor = 0x00008000;  // RGBA(0, 128, 0, 0)

// Spans whose two ends lie on the same side beside the buffer cannot touch it.
void CullSpansBesideBuffer(TRowBand Band) {
  const int32_t Right = BackBuffer.Width - 1;
  for (int32_t Row = Band.First; Row < Band.End; ++Row) {
    for (TSpan& Span : BackBuffer.ScanLines[size_t(Row)]) {
      const bool Left = Span.X1 < 0 && Span.X2 < 0;
      const bool Beyond = Span.X1 > Right && Span.X2 > Right;
      if (Left || Beyond) Span.Poly = -1;
    }
  }
}

// Nothing is clipped against the near plane: corners just beyond clip W 1 project far outside the
// window and their spans would be enormous. Spans are filled only when both ends lie beyond
// clip W 5 (1/w below 0.2); nearer triangles show only their edge markers.
bool BeyondNearCut(const TSpan& Span) { return Span.Z1 < 0.2f && Span.Z2 < 0.2f; }

// A span whose two ends are both behind what is drawn, by a clear margin in 1/w, is dropped
// whole without walking it; the depth at X2 is read only when X1 is hidden. Outside the buffer
// the depth reads 0, so an end off the buffer is never hidden.
bool HiddenAtBothEnds(const TSpan& Span, int32_t Row) {
  return Wide(GetDepth(Span.X1, Row)) - 0.05L >= Span.Z1 &&
         Wide(GetDepth(Span.X2, Row)) - 0.05L >= Span.Z2;
}

// What the column walk needs of a texture, looked up once per span.
struct TTexels {
  TQuickPixels* Accessor;
  const uint8_t* Row0;  // the rows the 32-bit accessor reads
  intptr_t RowStep;
  uint32_t MaxX, MaxY;  // width - 1, height - 1
  double ScaleX, ScaleY;
  bool Direct;  // 32 bits a pixel: the texel word is read here as the accessor would read it
};

TTexels TexelsOf(int32_t Texture) {
  TQuickPixels& Pixels = *TexturePixels[Texture];
  const TBitmap& Bitmap = *Textures[Texture];
  const uint32_t MaxX = uint32_t(Bitmap.Width() - 1), MaxY = uint32_t(Bitmap.Height() - 1);
  return TTexels{&Pixels, Pixels.ScanLine0(), Pixels.RowStep(), MaxX, MaxY, double(MaxX),
                 double(MaxY), Pixels.BitsPerPixel() == 32};
}

// Scale x s rounded half to even, as an index; Limit + 1 (outside) when the product is not
// finite or does not round into 0..Limit. The product of an integer below 2^29 and a float is
// exact in double, as it is in the wide format.
inline uint32_t TexelIndex(double Scale, float S, uint32_t Limit) {
#if defined(__SSE2__)
  // Rounds with the current mode (to nearest, halves to even); not finite or too large for an
  // int gives INT_MIN, which lies outside every texture.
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
    const uint8_t* Texel = Texels.Row0 + intptr_t(TY) * Texels.RowStep + 4 * intptr_t(TX);
    uint32_t Word;
    __builtin_memcpy(&Word, Texel, 4);
    return Word & 0x00FFFFFFu;
  }
  const uint32_t Color = Texels.Accessor->GetPixel(int(TX), int(TY));  // TColor: red low
  return RGBA(uint8_t(Color), uint8_t(Color >> 8), uint8_t(Color >> 16), 0);
}

struct TRunning {
  float U, V, Z;
  float DU, DV, DZ;
  void Advance() {
    U = U + DU;
    V = V + DV;
    Z = Z + DZ;
  }
  void Advance(int64_t Steps) {
    U = AdvanceFloat(U, DU, Steps);
    V = AdvanceFloat(V, DV, Steps);
    Z = AdvanceFloat(Z, DZ, Steps);
  }
};

// Where the walk stands in the buffer: the pixel's depth and its colour in plane 0; plane 1 lies
// PlaneWords further on.
struct TCursor {
  float* Depth;
  uint32_t* Colour;
  size_t PlaneWords;
  int32_t Step;
  void Advance(int32_t Columns) {
    Depth += ptrdiff_t(Columns) * Step;
    Colour += ptrdiff_t(Columns) * Step;
  }
};

// The column walk, one column at a time: Count columns. Returns the pixels drawn.
int32_t WalkColumns(TRunning& R, TCursor& C, int32_t Count, const TTexels& Texels) {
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

#if ORVANE_WIDE_WALK
#define ORVANE_AVX2 __attribute__((target("avx2")))

// Eight columns at a time. Inside a run of all three running values (see float_steps.h) the
// value of column k is the bit pattern of the run's first column plus k steps, so the eight
// values of a block come without a serial chain of additions; every other operation is the
// one-column walk's, lane by lane: the same compare, quotient, products, conversions (which
// round half to even and give INT_MIN where the value is not finite or too large), texel word
// and stores.
struct TWideRun {
  __m256i U, V, Z;        // bit patterns of the block's eight columns
  __m256i UStep, VStep, ZStep;  // eight steps of the run
};

ORVANE_AVX2 inline __m256i Reversed(__m256i X) {
  return _mm256_permutevar8x32_epi32(X, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

ORVANE_AVX2 inline __m256i WideRunStart(float X, int32_t BitStep, __m256i& EightSteps) {
  EightSteps = _mm256_set1_epi32(8 * BitStep);
  const __m256i Lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(_mm256_set1_epi32(std::bit_cast<int32_t>(X)),
                          _mm256_mullo_epi32(Lanes, _mm256_set1_epi32(BitStep)));
}

ORVANE_AVX2 inline __m256i TexelIndices(__m256 S, __m256d Scale) {
  const __m128i Low = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(S)), Scale));
  const __m128i High = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(S, 1)), Scale));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
}

ORVANE_AVX2 inline __m256i Inside(__m256i Index, uint32_t Max) {
  return _mm256_and_si256(_mm256_cmpgt_epi32(Index, _mm256_set1_epi32(-1)),
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(Max) + 1), Index));
}

// Blocks x 8 columns inside one run. Lane k is column k of the block in walk order; leftward
// walks reverse the lanes on their way to and from memory.
ORVANE_AVX2 int32_t WalkBlocks(TWideRun W, TCursor& C, int32_t Blocks, const TTexels& T) {
  const __m256d ScaleX = _mm256_set1_pd(T.ScaleX), ScaleY = _mm256_set1_pd(T.ScaleY);
  const __m256i RowStep = _mm256_set1_epi32(int32_t(T.RowStep));
  const __m256i Green = _mm256_set1_epi32(int32_t(OutsideTextureColor));
  const __m256i ColourBits = _mm256_set1_epi32(0x00FFFFFF);
  const __m256 One = _mm256_set1_ps(1.0f);
  const bool Leftward = C.Step < 0;
  int32_t Drawn = 0;
  for (int32_t B = 0; B < Blocks; ++B) {
    float* Depth = Leftward ? C.Depth - 7 : C.Depth;
    uint32_t* Colour = Leftward ? C.Colour - 7 : C.Colour;
    __m256 Stored = _mm256_loadu_ps(Depth);
    if (Leftward) Stored = _mm256_castsi256_ps(Reversed(_mm256_castps_si256(Stored)));
    const __m256 Z = _mm256_castsi256_ps(W.Z);
    const __m256 Pass = _mm256_cmp_ps(Stored, Z, _CMP_LT_OQ);  // strict, false for NaN
    const int Mask = _mm256_movemask_ps(Pass);
    if (Mask != 0) {
      const __m256 Reciprocal = _mm256_div_ps(One, Z);
      const __m256 S = _mm256_mul_ps(_mm256_castsi256_ps(W.U), Reciprocal);
      const __m256 Tc = _mm256_mul_ps(_mm256_castsi256_ps(W.V), Reciprocal);
      const __m256i TX = TexelIndices(S, ScaleX), TY = TexelIndices(Tc, ScaleY);
      const __m256i Valid = _mm256_and_si256(Inside(TX, T.MaxX), Inside(TY, T.MaxY));
      const __m256i Offset = _mm256_add_epi32(_mm256_mullo_epi32(TY, RowStep), _mm256_slli_epi32(TX, 2));
      const __m256i Texel = _mm256_mask_i32gather_epi32(
          _mm256_setzero_si256(), reinterpret_cast<const int*>(T.Row0), Offset,
          _mm256_and_si256(Valid, _mm256_castps_si256(Pass)), 1);
      __m256i Pixel = _mm256_blendv_epi8(Green, _mm256_and_si256(Texel, ColourBits), Valid);
      __m256i Write = _mm256_castps_si256(Pass);
      __m256i NewDepth = W.Z;
      if (Leftward) {
        Pixel = Reversed(Pixel);
        Write = Reversed(Write);
        NewDepth = Reversed(NewDepth);
      }
      _mm256_maskstore_ps(Depth, Write, _mm256_castsi256_ps(NewDepth));
      _mm256_maskstore_epi32(reinterpret_cast<int*>(Colour), Write, Pixel);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(Colour + C.PlaneWords), Write, Pixel);
      Drawn += __builtin_popcount(unsigned(Mask));
    }
    W.U = _mm256_add_epi32(W.U, W.UStep);
    W.V = _mm256_add_epi32(W.V, W.VStep);
    W.Z = _mm256_add_epi32(W.Z, W.ZStep);
    C.Advance(8);
  }
  return Drawn;
}

// The column walk in blocks of eight wherever the running values allow, one column at a time
// elsewhere. Only for 32-bit textures, whose texel words it reads itself.
ORVANE_AVX2 int32_t WalkColumnsWide(TRunning& R, TCursor& C, int32_t Count, const TTexels& T) {
  int32_t Drawn = 0;
  while (Count >= 8) {
    const TFloatRun RU = FloatRun(R.U, R.DU), RV = FloatRun(R.V, R.DV), RZ = FloatRun(R.Z, R.DZ);
    const int64_t Run = std::min({RU.Steps, RV.Steps, RZ.Steps, int64_t(Count)});
    const int32_t Blocks = int32_t(Run / 8);  // each block needs the eight steps to the next
    if (Blocks == 0) {  // a binade edge or a tie ahead: eight columns the plain way
      Drawn += WalkColumns(R, C, 8, T);
      Count -= 8;
      continue;
    }
    TWideRun W;
    W.U = WideRunStart(R.U, RU.BitStep, W.UStep);
    W.V = WideRunStart(R.V, RV.BitStep, W.VStep);
    W.Z = WideRunStart(R.Z, RZ.BitStep, W.ZStep);
    Drawn += WalkBlocks(W, C, Blocks, T);
    R.U = StepBits(R.U, RU.BitStep, 8 * Blocks);
    R.V = StepBits(R.V, RV.BitStep, 8 * Blocks);
    R.Z = StepBits(R.Z, RZ.BitStep, 8 * Blocks);
    Count -= 8 * Blocks;
  }
  return Drawn + WalkColumns(R, C, Count, T);
}

const bool WideWalkAvailable = __builtin_cpu_supports("avx2");
#endif

int32_t WalkInside(TRunning& R, TCursor& C, int32_t Count, const TTexels& Texels) {
#if ORVANE_WIDE_WALK
  if (WideWalkAvailable && Texels.Direct) return WalkColumnsWide(R, C, Count, Texels);
#endif
  return WalkColumns(R, C, Count, Texels);
}

// Walks columns X1, X1 + step, ..., X2 of the span. Columns outside the buffer are not pixels of
// the frame: the running values step through them, but nothing is tested, drawn or counted there.
int32_t FillSpan(const TSpan& Span, int32_t Row) {
  const int32_t N = Span.X2 >= Span.X1 ? Span.X2 - Span.X1 : Span.X1 - Span.X2;
  const int32_t Step = Span.X2 > Span.X1 ? 1 : (Span.X2 < Span.X1 ? -1 : 0);
  TRunning R{Span.U1, Span.V1, Span.Z1, 0.0f, 0.0f, 0.0f};
  if (N > 0) {
    // The differences are not stored, so they stay wide; each increment is rounded once.
    R.DU = static_cast<float>((Wide(Span.U2) - Span.U1) / N);
    R.DV = static_cast<float>((Wide(Span.V2) - Span.V1) / N);
    R.DZ = static_cast<float>((Wide(Span.Z2) - Span.Z1) / N);
  }

  // Columns I = First..Last of the walk (x = X1 + I x Step) lie in the buffer.
  const int32_t Right = BackBuffer.Width - 1;
  int32_t First, Last;
  if (Step >= 0) {
    First = Span.X1 < 0 ? -Span.X1 : 0;
    Last = Span.X2 > Right ? Right - Span.X1 : N;
  } else {
    First = Span.X1 > Right ? Span.X1 - Right : 0;
    Last = Span.X2 < 0 ? Span.X1 : N;
  }
  if (First > Last) return 0;
  R.Advance(First);

  const int32_t FirstX = Span.X1 + First * Step, LastX = Span.X1 + Last * Step;
  const int32_t Low = FirstX < LastX ? FirstX : LastX, High = FirstX < LastX ? LastX : FirstX;
  float* Depth = BackBuffer.ZBuffer.Row(Row, Low, High) + FirstX;
  BackBuffer.ColourWritten[size_t(Row)].Add(Low, High);
  uint32_t* Colour = reinterpret_cast<uint32_t*>(BackBuffer.Bits + size_t(Row) * BackBuffer.Pitch) + FirstX;
  TCursor C{Depth, Colour, size_t(BackBuffer.PlaneSize) / 4, Step};
  return WalkInside(R, C, Last - First + 1, TexelsOf(Span.Texture));
}

int32_t DrawnInBand[MaxBands];

void FillBand(TRowBand Band, void*) {
  int32_t Drawn = 0;
  CullSpansBesideBuffer(Band);
  for (int32_t Row = Band.First; Row < Band.End; ++Row) {
    for (const TSpan& Span : BackBuffer.ScanLines[size_t(Row)]) {
      if (Span.Poly < 0 || !BeyondNearCut(Span) || HiddenAtBothEnds(Span, Row)) continue;
      Drawn += FillSpan(Span, Row);
    }
  }
  DrawnInBand[Band.Index] = Drawn;
}

}  // namespace

void RenderScanLines() {
  std::fill(std::begin(DrawnInBand), std::end(DrawnInBand), 0);
  ForEachBand(BackBuffer.Height, FillBand, nullptr);
  PixelCount = 0;
  for (int32_t Drawn : DrawnInBand) PixelCount += Drawn;
}
