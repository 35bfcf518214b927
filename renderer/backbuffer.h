// The back buffer: per-row span lists, the depth and id planes and the colour block that the
// frame loop presents. One instance, BackBuffer, sized once at start-up.
//
// Colour planes hold 32-bit words, blue in bits 0-7, green 8-15, red 16-23 (a 32-bit BI_RGB DIB),
// rows packed, row 0 the bottom row of the window. Plane 0 is the picture; plane 1 receives a
// copy of every pixel written and is never shown.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/column_range.h"
#include "threads/bands.h"

// The two ends of one triangle's span in one row. End 1 is the first crossing recorded.
// Each end's column, 1/w, u/w and v/w lie together, as the edge scan holds them.
struct TSpan {
  int32_t X1;
  float Z1, U1, V1;
  int32_t X2;
  float Z2, U2, V2;
  int32_t Poly;  // stamp of the triangle; negative marks a culled span
  int32_t Texture;
};

using TScanLine = std::vector<TSpan>;

// Every plane below keeps the dirty columns of each row: one run of columns outside which the
// row holds the plane's blank value (the word as platform/dirty_columns.h defines it for
// images, where blank is black). A write through Row adds its columns; a reset rewrites only
// the dirty columns and empties them, with the result of filling the whole row.

// Rows First .. End - 1 of a row-major plane of Width columns back to Blank, where their dirty
// columns say; those are emptied.
template <class T>
void ResetDirty(T* Cells, int32_t Width, TColumnRange* Dirty, int32_t First, int32_t End,
                T Blank) {
  for (int32_t Y = First; Y < End; ++Y) {
    TColumnRange& Row = Dirty[Y];
    if (Row.Low > Row.High) continue;
    T* Line = Cells + size_t(Y) * size_t(Width);
    std::fill(Line + Row.Low, Line + Row.High + 1, Blank);
    Row = TColumnRange();
  }
}

// A row-major plane addressed Plane[Y][X] that returns to one value (Blank) at every reset.
template <class T>
class TBackPlane {
 public:
  // Every entry starts at a value of its own (zero), so the whole plane counts as dirty.
  void Resize(int32_t W, int32_t H, T Blank) {
    std::vector<T>(size_t(W) * size_t(H)).swap(FCells);
    std::vector<TColumnRange>(size_t(H)).swap(FDirty);
    FWidth = W;
    FBlank = Blank;
    for (TColumnRange& Row : FDirty) Row.Add(0, W - 1);
  }
  // Reading: no bookkeeping.
  const T* operator[](int32_t Y) const { return FCells.data() + size_t(Y) * FWidth; }
  // Writing anywhere in the row through a plain pointer: the whole row counts as dirty.
  T* operator[](int32_t Y) { return Row(Y, 0, FWidth - 1); }
  // Writing columns From..To of row Y (From <= To, both inside the plane).
  T* Row(int32_t Y, int32_t From, int32_t To) {
    FDirty[size_t(Y)].Add(From, To);
    return FCells.data() + size_t(Y) * FWidth;
  }
  // Every entry of rows First .. End - 1 back to Blank.
  void Reset(int32_t First, int32_t End) {
    ResetDirty(FCells.data(), FWidth, FDirty.data(), First, End, FBlank);
  }
  const std::vector<T>& Cells() const { return FCells; }
  int32_t Width() const { return FWidth; }

 private:
  std::vector<T> FCells;
  std::vector<TColumnRange> FDirty;
  int32_t FWidth = 0;
  T FBlank{};
};
using TBackSingle = TBackPlane<float>;
using TBackInteger = TBackPlane<int32_t>;

// Colour plane 0 as a picture to present: every write goes through Row, so the plane knows its
// dirty columns, which the present hands on with the image (PresentFrame, app/frame.h) and
// zeroing rewrites.
class TColourPlane {
 public:
  // Plane 0 of W x H words at Words (plane 1 follows it), all zero: nothing is dirty.
  void Bind(uint32_t* Words, int32_t W, int32_t H);
  // Writing columns From..To of row Y (From <= To, both inside the plane): that row of plane 0.
  uint32_t* Row(int32_t Y, int32_t From, int32_t To) {
    FDirty[size_t(Y)].Add(From, To);
    return FWords + size_t(Y) * size_t(FWidth);
  }
  // Rows First .. End - 1 back to zero.
  void Zero(int32_t First, int32_t End) {
    ResetDirty(FWords, FWidth, FDirty.data(), First, End, 0u);
  }
  // The dirty columns of every row, bottom row first.
  const TColumnRange* Dirty() const { return FDirty.data(); }

 private:
  uint32_t* FWords = nullptr;
  int32_t FWidth = 0;
  std::vector<TColumnRange> FDirty;
};

struct TBackBuffer {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PolyCount = 0;  // triangles recorded since the last clear; stamps their spans
  int32_t Texture = 0;    // texture of the triangle being set up
  std::vector<TScanLine> ScanLines;
  std::vector<int32_t> ScanFill;  // crossings of the current triangle per row: 0, 1 or 2
  TBackSingle ZBuffer;            // 1/w of the nearest pixel so far; 0 = nothing drawn
  TBackInteger IdBuffer;          // -1 after every clear; nothing else uses it
  std::unique_ptr<uint8_t[]> Memory;  // colour plane 0 followed by colour plane 1
  uint8_t* Bits = nullptr;            // first byte of plane 0
  int32_t Pitch = 0;                  // bytes per row of a plane
  int32_t PlaneSize = 0;              // bytes per plane
  TColourPlane Colour;                // writes to plane 0, with its dirty columns

  bool Contains(int32_t X, int32_t Y) const {
    return X >= 0 && Y >= 0 && X <= Width - 1 && Y <= Height - 1;
  }
};

extern TBackBuffer BackBuffer;

inline uint32_t RGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
  return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
}

// No bounds test: callers go through PutPixel.
inline void PutPixelRaw(int32_t X, int32_t Y, uint32_t Color) {
  uint32_t* P = BackBuffer.Colour.Row(Y, X, X) + X;
  P[0] = Color;
  P[size_t(BackBuffer.PlaneSize) / 4] = Color;
}

inline void PutPixel(int32_t X, int32_t Y, uint32_t Color) {
  if (BackBuffer.Contains(X, Y)) PutPixelRaw(X, Y, Color);
}

inline void SetDepth(int32_t X, int32_t Y, float Value) {
  if (BackBuffer.Contains(X, Y)) BackBuffer.ZBuffer.Row(Y, X, X)[X] = Value;
}

// Outside the buffer the depth reads as 0, as where nothing has been drawn: a span end off the
// buffer therefore never counts as hidden, so a span running off the edge is not dropped whole
// while its visible part lies in front.
inline float GetDepth(int32_t X, int32_t Y) {
  const TBackBuffer& B = BackBuffer;
  return B.Contains(X, Y) ? B.ZBuffer[Y][X] : 0.0f;
}

// Sizes every part of the buffer for W x H. Throws EOutOfMemory when storage cannot be had.
void InitBackBuffer(int32_t W, int32_t H);
// Room for Spans spans in every row: frames that draw at most Spans triangles then never
// allocate, however their spans fall. Throws EOutOfMemory.
void ReserveSpans(int32_t Spans);
// Empties the span lists and resets ScanFill, the depth and id planes and PolyCount, on the
// render threads. The colour planes and Texture are left as they are.
void ClearBackBuffer();
// ClearBackBuffer's work on the rows of Band (PolyCount is the caller's).
void ClearBackBuffer(TRowBand Band);
// Fills colour plane 0 with zeros (black), rewriting only its dirty columns.
void ZeroColourPlane();
// Frees every part of the buffer (program end, tests).
void ReleaseBackBuffer();
