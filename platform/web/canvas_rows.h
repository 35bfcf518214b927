// The frame as a canvas takes it: a blit's bottom-up BGRX words turned into the canvas's
// top-down RGBA bytes.
#pragma once
#include <cstdint>

#include "platform/column_range.h"

// A canvas pixel for a pixel word: bytes R, G, B and an opaque alpha. The word's fourth byte is
// ignored, as the blit ignores it.
inline uint32_t CanvasPixel(uint32_t Word) {
  return 0xFF000000u | ((Word & 0xFFu) << 16) | (Word & 0xFF00u) | ((Word >> 16) & 0xFFu);
}

// Copies the rectangle Rect of a bottom-up Width x Height image of pixel words into Canvas, a
// top-down Width x Height canvas image: window row Y shows image row Height - 1 - Y, so the
// image's row 0 lands on the canvas's last row.
inline void CopyToCanvas(const uint32_t* Image, int32_t Width, int32_t Height,
                         const TBlitRect& Rect, uint32_t* Canvas) {
  for (int32_t Y = Rect.Rows.Low; Y <= Rect.Rows.High; ++Y) {
    const uint32_t* Source = Image + int64_t(Height - 1 - Y) * Width;
    uint32_t* Target = Canvas + int64_t(Y) * Width;
    for (int32_t X = Rect.Columns.Low; X <= Rect.Columns.High; ++X)
      Target[X] = CanvasPixel(Source[X]);
  }
}
