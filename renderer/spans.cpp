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
#include "renderer/spans.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/column_walk.h"
#include "renderer/double_shortcuts.h"
#include "renderer/textures.h"

int32_t PixelCount = 0;

namespace {

// Spans whose two ends lie on the same side beside the buffer cannot touch it.
bool BesideBuffer(const TSpan& Span) {
  const int32_t Right = BackBuffer.Width - 1;
  return (Span.X1 < 0 && Span.X2 < 0) || (Span.X1 > Right && Span.X2 > Right);
}

// Nothing is clipped against the near plane: corners just beyond clip W 1 project far outside the
// window and their spans would be enormous. Spans are filled only when both ends lie beyond
// clip W 5 (1/w below 0.2); nearer triangles show only their edge markers.
bool BeyondNearCut(const TSpan& Span) { return Span.Z1 < 0.2f && Span.Z2 < 0.2f; }

// A span whose two ends are both behind what is drawn, by a clear margin in 1/w, is dropped
// whole without walking it; the depth at X2 is read only when X1 is hidden. Outside the buffer
// the depth reads 0, so an end off the buffer is never hidden.
bool HiddenAtBothEnds(const TSpan& Span, int32_t Row) {
  return HiddenBy(GetDepth(Span.X1, Row), Span.Z1) && HiddenBy(GetDepth(Span.X2, Row), Span.Z2);
}

// Walks columns X1, X1 + step, ..., X2 of the span. Columns outside the buffer are not pixels of
// the frame: the running values step through them, but nothing is tested, drawn or counted there.
int32_t FillSpan(const TSpan& Span, int32_t Row, TWalk Walk) {
  const int32_t N = Span.X2 >= Span.X1 ? Span.X2 - Span.X1 : Span.X1 - Span.X2;
  const int32_t Step = Span.X2 > Span.X1 ? 1 : (Span.X2 < Span.X1 ? -1 : 0);
  TRunning R{Span.U1, Span.V1, Span.Z1, 0.0f, 0.0f, 0.0f};
  if (N > 0) {
    // The differences are not stored, so they stay wide; each increment is rounded once.
    R.DU = SpanStep(Span.U2, Span.U1, N);
    R.DV = SpanStep(Span.V2, Span.V1, N);
    R.DZ = SpanStep(Span.Z2, Span.Z1, N);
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

  const int32_t FirstX = Span.X1 + First * Step, LastX = Span.X1 + Last * Step;
  const int32_t Low = FirstX < LastX ? FirstX : LastX, High = FirstX < LastX ? LastX : FirstX;
  float* Depth = BackBuffer.ZBuffer.Row(Row, Low, High) + FirstX;
  uint32_t* Colour = BackBuffer.Colour.Row(Row, Low, High) + FirstX;
  const int32_t Room = Step >= 0 ? BackBuffer.Width - FirstX : FirstX + 1;
  const TCursor C{Depth, Colour, size_t(BackBuffer.PlaneSize) / 4, Step, Room};
  return Walk(R, First, C, Last - First + 1, TextureTexels[size_t(Span.Texture)]);
}

}  // namespace

int32_t RenderScanLines(TRowBand Band) {
  const TWalk Walk = ChosenColumnWalk();
  int32_t Drawn = 0;
  for (int32_t Row = Band.First; Row < Band.End; ++Row) {
    // Culling and drawing in one pass over the row: a row's culling changes nothing else.
    for (TSpan& Span : BackBuffer.ScanLines[size_t(Row)]) {
      if (BesideBuffer(Span)) Span.Poly = -1;
      if (Span.Poly < 0 || !BeyondNearCut(Span) || HiddenAtBothEnds(Span, Row)) continue;
      Drawn += FillSpan(Span, Row, Walk);
    }
  }
  return Drawn;
}

void RenderScanLines() {
  PixelCount = SumOverBands(BackBuffer.Height, [](TRowBand Band) { return RenderScanLines(Band); });
}
