// Span filling.
//
// RenderScanLines reads the spans recorded since the last ClearBackBuffer, culls those wholly
// beside the buffer (their Poly becomes -1), and fills the rest column by column: a strict 1/w
// depth test, one reciprocal per drawn pixel for perspective-correct texturing, and the texel
// written as the frame pixel. It leaves the depth plane, the colour planes and PixelCount.
#include <cmath>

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
// whole without walking it; the depth at X2 is read only when X1 is hidden.
bool HiddenAtBothEnds(const TSpan& Span, int32_t Row) {
  return Wide(GetDepth(Span.X1, Row)) - 0.05L >= Span.Z1 &&
         Wide(GetDepth(Span.X2, Row)) - 0.05L >= Span.Z2;
}

// Rounds the texel address half to even; false when it is not finite or lies outside the
// texture. The product is exact in double, as it is in the wide format.
bool TexelAddress(int32_t Size, float Coordinate, int32_t& Address) {
  const double Rounded = std::nearbyint(double(Size - 1) * Coordinate);
  if (!(Rounded >= 0.0 && Rounded <= double(Size - 1))) return false;
  Address = static_cast<int32_t>(Rounded);
  return true;
}

// The texel's red, green and blue (TColor, red in the low byte) as a frame pixel word.
uint32_t FramePixel(uint32_t Texel) {
  return RGBA(uint8_t(Texel), uint8_t(Texel >> 8), uint8_t(Texel >> 16), 0);
}

void FillSpan(const TSpan& Span, int32_t Row) {
  const int32_t N = Span.X2 >= Span.X1 ? Span.X2 - Span.X1 : Span.X1 - Span.X2;
  const int32_t Step = Span.X2 > Span.X1 ? 1 : (Span.X2 < Span.X1 ? -1 : 0);
  float DU = 0.0f, DV = 0.0f, DZ = 0.0f;
  if (N > 0) {
    // The differences are not stored, so they stay wide; each increment is rounded once.
    DU = static_cast<float>((Wide(Span.U2) - Span.U1) / N);
    DV = static_cast<float>((Wide(Span.V2) - Span.V1) / N);
    DZ = static_cast<float>((Wide(Span.Z2) - Span.Z1) / N);
  }
  const TBitmap& Texture = *Textures[Span.Texture];
  TQuickPixels& Texels = *TexturePixels[Span.Texture];
  const int32_t TexWidth = Texture.Width();
  const int32_t TexHeight = Texture.Height();

  float U = Span.U1, V = Span.V1, Z = Span.Z1;
  int32_t X = Span.X1;
  for (int32_t I = 0; I <= N; ++I) {
    // Columns outside the buffer are stepped through to keep the running values exact, but they
    // are not pixels of the frame: they are never drawn and never counted.
    if (BackBuffer.Contains(X, Row) && GetDepth(X, Row) < Z) {
      SetDepth(X, Row, Z);
      ++PixelCount;
      // Z > 0 here: the depth plane never holds a value below 0.
      const float R = 1.0f / Z;
      const float S = U * R;
      const float T = V * R;
      int32_t TX, TY;
      uint32_t Color = OutsideTextureColor;
      if (TexelAddress(TexWidth, S, TX) && TexelAddress(TexHeight, T, TY)) {
        Color = FramePixel(Texels.GetPixel(TX, TY));
      }
      PutPixel(X, Row, Color);
    }
    U = U + DU;
    V = V + DV;
    Z = Z + DZ;
    X += Step;
  }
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
