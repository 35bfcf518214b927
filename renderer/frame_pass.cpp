#include "renderer/frame_pass.h"

#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/spans.h"
#include "threads/bands.h"

namespace {

// One band's share of the frame: its rows cleared, scanned and filled, while they are in this
// thread's cache. The pixels drawn.
int32_t BandPass(TRowBand Band) {
  ClearBackBuffer(Band);
  ScanEdges(Band);
  return RenderScanLines(Band);
}

}  // namespace

void FramePass(int32_t First, int32_t Count) {
  BackBuffer.PolyCount = 0;
  SetUpPolys(First, Count);
  PixelCount = SumOverBands(BackBuffer.Height, [](TRowBand Band) { return BandPass(Band); },
                            TBalance::Rebalance);
}
