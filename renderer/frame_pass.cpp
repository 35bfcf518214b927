#include "renderer/frame_pass.h"

#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/spans.h"
#include "threads/bands.h"

namespace {

// One band's share of the frame: its rows cleared, scanned and filled, while they are in this
// thread's cache. The pixels drawn.
//
// A row's depth and id planes are reset just before its spans are filled rather than with the
// band's span lists: the edge scan neither reads nor writes those planes, so the order changes
// nothing, and the row's depth is still in the core's own cache when its spans test it. Reset
// with the span lists, the band's depth (over 3 KB a row) had left that cache, through the edge
// scan's span and marker writes, by the time its spans came to it.
int32_t BandPass(TRowBand Band) {
  ClearScanLines(Band);
  ScanEdges(Band);
  int32_t Drawn = 0;
  for (int32_t Row = Band.First; Row < Band.End; ++Row) {
    const TRowBand One{Row, Row + 1, Band.Index};
    ClearPlanes(One);
    Drawn += RenderScanLines(One);
  }
  return Drawn;
}

}  // namespace

void FramePass(int32_t First, int32_t Count) {
  BackBuffer.PolyCount = 0;
  SetUpPolys(First, Count);
  PixelCount = SumOverBands(BackBuffer.Height, [](TRowBand Band) { return BandPass(Band); },
                            TBalance::Rebalance);
}
