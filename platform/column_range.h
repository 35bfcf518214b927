// A run of columns of one row of an image.
#pragma once
#include <cstdint>

// Columns Low .. High; empty when Low > High.
struct TColumnRange {
  int32_t Low = INT32_MAX;
  int32_t High = INT32_MIN;
  void Add(int32_t From, int32_t To) {
    Low = From < Low ? From : Low;
    High = To > High ? To : High;
  }
  void Add(const TColumnRange& Other) { Add(Other.Low, Other.High); }
  // The columns of this range within 0 .. Width - 1, as many as Count() says.
  TColumnRange Within(int32_t Width) const {
    return TColumnRange{Low < 0 ? 0 : Low, High > Width - 1 ? Width - 1 : High};
  }
  int32_t Count() const { return Low > High ? 0 : High - Low + 1; }
};

// The columns of image row Y that a blit copies: Columns[Y] within the image's Width, or the
// whole row when the blit was given no Columns.
inline TColumnRange BlitColumns(const TColumnRange* Columns, int32_t Y, int32_t Width) {
  return Columns ? Columns[Y].Within(Width) : TColumnRange{0, Width - 1};
}

// The rectangle around every column a blit copies, for backends that send one rectangle a
// blit: columns within 0 .. Width - 1, and window rows 0 .. Rows - 1, window row Y showing
// image row Height - 1 - Y (the image is bottom-up). Empty when nothing is copied.
struct TBlitRect {
  TColumnRange Columns, Rows;
};
inline TBlitRect BlitRect(const TColumnRange* Columns, int32_t Width, int32_t Height,
                          int32_t Rows) {
  TBlitRect Rect;
  for (int32_t Y = 0; Y < Rows; ++Y) {
    const TColumnRange Copied = BlitColumns(Columns, Height - 1 - Y, Width);
    if (Copied.Count() == 0) continue;
    Rect.Columns.Add(Copied);
    Rect.Rows.Add(Y, Y);
  }
  return Rect;
}
