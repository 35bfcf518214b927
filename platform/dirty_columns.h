// What a window holds of the images it is sent, and what a copy of one image must take to hold
// the next.
//
// An image's dirty columns are, per row, one run of columns outside which that row is black.
// Plane 0 keeps them as it is drawn (TColourPlane, renderer/backbuffer.h); an image sent
// without them counts as dirty everywhere. Every present rests on one rule that follows:
//
//   a copy that holds image A differs from image B only inside the dirty columns of A and of B,
//
// since everywhere else both are black. So a copy (a window's client area, an X11 shared-memory
// block, a canvas) keeps nothing but the number of the image it holds, and is brought up to the
// next image by copying those columns alone, row by row (TDirtyColumns).
//
// Numbers: NumberImage (called by SetDIBitsToDevice) gives every image a number never given
// before in this process, and keeps the dirty columns of the last few numbered images here. A
// copy that holds number 0 (nothing yet, or something no longer known: a new surface, an
// exposure, a failed copy), or an image of another size or no longer kept, takes every column.
// Images are numbered and presented on one thread at a time.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/column_range.h"
#include "threads/bands.h"

// An image on its way to a window: Width x Height pixel words (bytes B, G, R, X), bottom-up
// (row 0 is the window's bottom row).
struct TImage {
  const void* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  uint64_t Number = 0;  // 0: not numbered, so dirty everywhere
};

// Numbers the image and keeps its dirty columns: Dirty has one entry per row, or is null when
// no row is known to be black anywhere.
TImage NumberImage(const void* Bits, int32_t Width, int32_t Height, const TColumnRange* Dirty);

// A rectangle of window rows and columns; empty when either is.
struct TWindowRect {
  TColumnRange Columns, Rows;
};

// The columns that a copy holding image Held takes, row by row, to hold Image: the dirty
// columns of both.
class TDirtyColumns {
 public:
  TDirtyColumns(const TImage& Image, uint64_t Held);
  const TImage& Image() const { return FImage; }

  // The columns of image row Y to copy into a copy Width columns wide (what lies beyond the
  // image or the copy is left out).
  TColumnRange Row(int32_t Y, int32_t Width) const {
    const int32_t Columns = std::min(Width, FImage.Width);
    if (!FDirty || !FHeldDirty) return TColumnRange{0, Columns - 1};
    TColumnRange Both = FDirty[Y];
    Both.Add(FHeldDirty[Y]);
    return Both.Within(Columns);
  }

  // Copy(ImageRow, WindowRow, Columns) for every window row 0 .. Rows - 1 of a copy Width
  // columns wide that takes some columns; window row Y shows image row Height - 1 - Y, and an
  // image taller than the copy loses its bottom rows. On the band threads: they split the
  // image's rows as the renderer's bands do, so that each thread copies the rows it has just
  // drawn, still in its own core's cache.
  template <class TCopy>
  void ForEachRow(int32_t Width, int32_t Rows, TCopy&& Copy) const {
    const int32_t Height = FImage.Height;
    ForEachBand(Height, [&](TRowBand Band) {
      for (int32_t Y = std::max(Band.First, Height - Rows); Y < Band.End; ++Y) {
        const TColumnRange Columns = Row(Y, Width);
        if (Columns.Count() > 0) Copy(Y, Height - 1 - Y, Columns);
      }
    });
  }

  // The rectangle around every column copied into window rows 0 .. Rows - 1 of a copy Width
  // columns wide, for copies sent on as one rectangle.
  TWindowRect Rect(int32_t Width, int32_t Rows) const;

 private:
  TImage FImage;
  const TColumnRange* FDirty;      // the image's; null: every column
  const TColumnRange* FHeldDirty;  // the held image's; null: every column
};
