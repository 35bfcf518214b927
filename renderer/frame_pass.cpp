#include "renderer/frame_pass.h"

#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/edges.h"
#include "renderer/spans.h"

namespace {

int32_t ClearDrawAndFillBand(TRowBand Band) {
  ClearBand(Band);
  ScanEdgesInBand(Band);
  return FillSpansInBand(Band);
}

}  // namespace

void ClearDrawAndFill(int32_t First, int32_t Count) {
  BackBuffer.PolyCount = 0;
  SetUpPolys(First, Count);
  PixelCount = SumOverBands(BackBuffer.Height, ClearDrawAndFillBand, TBalance::Rebalance);
}
