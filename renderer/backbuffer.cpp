#include "renderer/backbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/errors.h"

TBackBuffer BackBuffer;

void InitBackBuffer(int32_t W, int32_t H) {
  if (W < 0 || H < 0 || int64_t(W) * H * 8 > INT32_MAX) throw EOutOfMemory();
  try {
    const size_t Pixels = size_t(W) * size_t(H);
    // Allocate everything first, so that a failure leaves the buffer as it was.
    std::unique_ptr<uint8_t[]> Memory(new uint8_t[Pixels * 8]());
    std::vector<TScanLine> ScanLines(H);
    std::vector<int32_t> ScanFill(H);
    std::vector<float> Depth(Pixels);
    std::vector<int32_t> Ids(Pixels);

    BackBuffer.Width = W;
    BackBuffer.Height = H;
    BackBuffer.Memory = std::move(Memory);
    BackBuffer.Bits = BackBuffer.Memory.get();
    BackBuffer.Pitch = W * 4;
    BackBuffer.PlaneSize = W * H * 4;
    BackBuffer.ScanLines = std::move(ScanLines);
    BackBuffer.ScanFill = std::move(ScanFill);
    BackBuffer.ZBuffer.Cells = std::move(Depth);
    BackBuffer.ZBuffer.Width = W;
    BackBuffer.IdBuffer.Cells = std::move(Ids);
    BackBuffer.IdBuffer.Width = W;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

void ClearBackBuffer() {
  BackBuffer.PolyCount = 0;
  for (TScanLine& Line : BackBuffer.ScanLines) Line.clear();  // keeps capacity: no allocation
  std::fill(BackBuffer.ScanFill.begin(), BackBuffer.ScanFill.end(), 0);
  std::fill(BackBuffer.IdBuffer.Cells.begin(), BackBuffer.IdBuffer.Cells.end(), -1);
  std::fill(BackBuffer.ZBuffer.Cells.begin(), BackBuffer.ZBuffer.Cells.end(), 0.0f);
}

void ReleaseBackBuffer() { BackBuffer = TBackBuffer(); }
