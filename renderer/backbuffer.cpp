/*
 * Holds the one back buffer and manages its storage: allocation, clearing between frames, release.
 * Clearing is split into bands of rows that may run on several threads; each band touches only its
 * own rows' lists and dirty ranges, so no locks are needed. InitBackBuffer must come before
 * ReserveSpans, which reserves only in rows that already exist.
 */
#include "renderer/backbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/errors.h"
#include "threads/bands.h"

TBackBuffer BackBuffer;

void InitBackBuffer(int32_t W, int32_t H) {
  // Two planes of 4 bytes per pixel must fit an int32_t, as PlaneSize is one: 16384 x 16384 needs
  // 2^31 bytes and is refused.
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
    TColourPlane Colour;
    // Binds to the heap block itself, whose address stays the same when Memory is moved into
    // BackBuffer.
    Colour.Bind(reinterpret_cast<uint32_t*>(Memory.get()), W, H);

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
    BackBuffer.Colour = std::move(Colour);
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

void ClearBackBuffer(TRowBand Band) {
  for (int32_t Y = Band.First; Y < Band.End; ++Y) {
    BackBuffer.ScanLines[size_t(Y)].clear();  // keeps its storage: no allocation per frame
    BackBuffer.ScanFill[size_t(Y)] = 0;
  }
  BackBuffer.IdBuffer.Reset(Band.First, Band.End);
  BackBuffer.ZBuffer.Reset(Band.First, Band.End);
}

void ClearBackBuffer() {
  // Shared by all bands, so it is reset here, before they start.
  BackBuffer.PolyCount = 0;
  ForEachBand(BackBuffer.Height, [](TRowBand Band) { ClearBackBuffer(Band); });
}

void ZeroColourPlane() {
  ForEachBand(BackBuffer.Height,
              [](TRowBand Band) { BackBuffer.Colour.Zero(Band.First, Band.End); });
}

void TColourPlane::Bind(uint32_t* Words, int32_t W, int32_t H) {
  FWords = Words;
  FWidth = W;
  FDirty.assign(size_t(H), TColumnRange());
}

void ReleaseBackBuffer() { BackBuffer = TBackBuffer(); }
