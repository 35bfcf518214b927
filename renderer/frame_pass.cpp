#include "renderer/frame_pass.h"

#include <algorithm>
#include <iterator>

#include "renderer/backbuffer.h"
#include "renderer/rasterizer.h"

namespace {

int32_t DrawnInBand[MaxBands];

void ClearDrawAndFillBand(TRowBand Band, void*) {
  ClearBand(Band);
  ScanEdgesInBand(Band);
  DrawnInBand[Band.Index] = FillSpansInBand(Band);
}

}  // namespace

void ClearDrawAndFill(int32_t First, int32_t Count) {
  BackBuffer.PolyCount = 0;
  SetUpPolys(First, Count);
  std::fill(std::begin(DrawnInBand), std::end(DrawnInBand), 0);
  ForEachBand(BackBuffer.Height, ClearDrawAndFillBand, nullptr);
  PixelCount = 0;
  for (int32_t Drawn : DrawnInBand) PixelCount += Drawn;
}
