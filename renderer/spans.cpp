// Span filling.
//
// RenderScanLines reads the spans recorded since the last ClearBackBuffer, culls those wholly
// beside the buffer (their Poly becomes -1), and fills the rest column by column: a strict 1/w
// depth test, one reciprocal per drawn pixel for perspective-correct texturing, and the texel
// written as the frame pixel. It leaves the depth plane, the colour planes and PixelCount.
//
// Running values are float and rounded at every column, exactly as a column-by-column walk
// from the first end would give them; the walk below only moves the bounds tests out of it.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/quick_pixels.h"
#include "renderer/backbuffer.h"
#include "renderer/rasterizer.h"
#include "renderer/textures.h"

int32_t PixelCount = 0;

namespace {

using Wide = long double;

constexpr uint32_t OutsideTextureColor = 0x00008000;  // RGBA(0, 128, 0, 0)

// Spans whose two ends lie on the same side beside the buffer cannot touch it.
void CullSpansBesideBuffer() {
  const int32_t Right = BackBuffer.Width - 1;
  for (TScanLine& Line : BackBuffer.ScanLines) {
    for (TSpan& Span : Line) {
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
};

// The column walk inside the buffer: Count columns from Depth and Colour on, Step apart.
// Returns the pixels drawn.
int32_t WalkColumns(TRunning R, float* Depth, uint32_t* Colour, size_t PlaneWords, int32_t Step,
                    int32_t Count, const TTexels& Texels) {
  int32_t Drawn = 0;
  for (int32_t I = 0; I < Count; ++I) {
    if (*Depth < R.Z) {  // strict: an equal 1/w keeps the earlier pixel
      *Depth = R.Z;
      ++Drawn;
      const float Reciprocal = 1.0f / R.Z;  // R.Z > 0: the depth plane holds nothing below 0
      const uint32_t Pixel = TexelColour(Texels, R.U * Reciprocal, R.V * Reciprocal);
      Colour[0] = Pixel;
      Colour[PlaneWords] = Pixel;  // plane 1 keeps a copy of every pixel written
    }
    R.Advance();
    Depth += Step;
    Colour += Step;
  }
  return Drawn;
}

// Walks columns X1, X1 + step, ..., X2 of the span. Columns outside the buffer are not pixels of
// the frame: the running values step through them, but nothing is tested, drawn or counted there.
void FillSpan(const TSpan& Span, int32_t Row) {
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
  if (First > Last) return;
  for (int32_t I = 0; I < First; ++I) R.Advance();

  const int32_t FirstX = Span.X1 + First * Step, LastX = Span.X1 + Last * Step;
  const int32_t Low = FirstX < LastX ? FirstX : LastX, High = FirstX < LastX ? LastX : FirstX;
  float* Depth = BackBuffer.ZBuffer.Row(Row, Low, High) + FirstX;
  BackBuffer.ColourWritten[size_t(Row)].Add(Low, High);
  uint32_t* Colour = reinterpret_cast<uint32_t*>(BackBuffer.Bits + size_t(Row) * BackBuffer.Pitch) + FirstX;
  const size_t PlaneWords = size_t(BackBuffer.PlaneSize) / 4;
  PixelCount += WalkColumns(R, Depth, Colour, PlaneWords, Step, Last - First + 1,
                            TexelsOf(Span.Texture));
}

}  // namespace

void RenderScanLines() {
  PixelCount = 0;
  CullSpansBesideBuffer();
  for (int32_t Row = 0; Row < BackBuffer.Height; ++Row) {
    for (const TSpan& Span : BackBuffer.ScanLines[Row]) {
      if (Span.Poly < 0 || !BeyondNearCut(Span) || HiddenAtBothEnds(Span, Row)) continue;
      FillSpan(Span, Row);
    }
  }
}
