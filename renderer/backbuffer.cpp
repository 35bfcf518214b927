#include "renderer/backbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/errors.h"
#include "renderer/bands.h"

TBackBuffer BackBuffer;

void InitBackBuffer(int32_t W, int32_t H) {
  if (W < 0 || H < 0 || int64_t(W) * H * 8 > INT32_MAX) throw EOutOfMemory();
  try {
    const size_t Pixels = size_t(W) * size_t(H);
    // Allocate everything first, so that a failure leaves the buffer as it was.
    std::unique_ptr<uint8_t[]> Memory(new uint8_t[Pixels * 8]());
    std::vector<TScanLine> ScanLines(H);
    std::vector<int32_t> ScanFill(H);
    TBackSingle Depth;
    Depth.Resize(W, H, 0.0f);
    TBackInteger Ids;
    Ids.Resize(W, H, -1);
    std::vector<TRowExtent> ColourWritten(H);
    // Whatever a window showed before, the first present copies every column.
    std::vector<TRowExtent> ColourShown(H, TRowExtent{0, W - 1});
    std::vector<TRowExtent> ColourChanged(H);

    BackBuffer.Width = W;
    BackBuffer.Height = H;
    BackBuffer.Memory = std::move(Memory);
    BackBuffer.Bits = BackBuffer.Memory.get();
    BackBuffer.Pitch = W * 4;
    BackBuffer.PlaneSize = W * H * 4;
    BackBuffer.ScanLines = std::move(ScanLines);
    BackBuffer.ScanFill = std::move(ScanFill);
    BackBuffer.ZBuffer = std::move(Depth);
    BackBuffer.IdBuffer = std::move(Ids);
    BackBuffer.ColourWritten = std::move(ColourWritten);
    BackBuffer.ColourShown = std::move(ColourShown);
    BackBuffer.ColourChanged = std::move(ColourChanged);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

void ReserveSpans(int32_t Spans) {
  try {
    for (TScanLine& Line : BackBuffer.ScanLines) Line.reserve(size_t(std::max(Spans, 0)));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

void ClearBand(TRowBand Band) {
  for (int32_t Y = Band.First; Y < Band.End; ++Y) {
    BackBuffer.ScanLines[size_t(Y)].clear();  // keeps its storage: no allocation per frame
    BackBuffer.ScanFill[size_t(Y)] = 0;
  }
  BackBuffer.IdBuffer.Reset(Band.First, Band.End);
  BackBuffer.ZBuffer.Reset(Band.First, Band.End);
}

namespace {

void ClearRows(TRowBand Band, void*) { ClearBand(Band); }

void ZeroColourRows(TRowBand Band, void*) {
  ResetWritten(reinterpret_cast<uint32_t*>(BackBuffer.Bits), BackBuffer.Width,
               BackBuffer.ColourWritten.data(), Band.First, Band.End, 0u);
}

}  // namespace

void ClearBackBuffer() {
  BackBuffer.PolyCount = 0;
  ForEachBand(BackBuffer.Height, ClearRows, nullptr);
}

void ZeroColourPlane() { ForEachBand(BackBuffer.Height, ZeroColourRows, nullptr); }

const TColumnRange* ColourChangedSincePresent(const void* Window) {
  TBackBuffer& B = BackBuffer;
  for (size_t Y = 0; Y < B.ColourChanged.size(); ++Y) {
    B.ColourChanged[Y] = Window == B.PresentedTo ? B.ColourShown[Y] : TRowExtent{0, B.Width - 1};
    B.ColourChanged[Y].Add(B.ColourWritten[Y]);
  }
  return B.ColourChanged.data();
}

void ColourPresented(const void* Window) {
  BackBuffer.ColourShown = BackBuffer.ColourWritten;
  BackBuffer.PresentedTo = Window;
}

void ReleaseBackBuffer() { BackBuffer = TBackBuffer(); }
