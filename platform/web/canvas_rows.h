// The frame as a canvas takes it: an image's bottom-up BGRX words turned into the canvas's
// top-down RGBA bytes.
#pragma once
#include <cstdint>

#include "platform/dirty_columns.h"

// A canvas pixel for a pixel word: bytes R, G, B and an opaque alpha. The word's fourth byte is
// ignored, as the blit ignores it.
inline uint32_t CanvasPixel(uint32_t Word) {
  return 0xFF000000u | ((Word & 0xFFu) << 16) | (Word & 0xFF00u) | ((Word >> 16) & 0xFFu);
}

// Brings Canvas, a top-down Width x Height canvas image holding the image Dirty was made
// against, up to Dirty.Image(): window row Y shows image row Height - 1 - Y. Returns the
// rectangle of the canvas that changed, the one to hand on to the page.
inline TWindowRect CopyToCanvas(const TDirtyColumns& Dirty, int32_t Width, int32_t Height,
                                uint32_t* Canvas) {
  const auto* Image = static_cast<const uint32_t*>(Dirty.Image().Bits);
  const int32_t ImageWidth = Dirty.Image().Width;
  Dirty.ForEachRow(Width, Height, [&](int32_t Row, int32_t Y, TColumnRange Columns) {
    const uint32_t* Source = Image + int64_t(Row) * ImageWidth;
    uint32_t* Target = Canvas + int64_t(Y) * Width;
    for (int32_t X = Columns.Low; X <= Columns.High; ++X) Target[X] = CanvasPixel(Source[X]);
  });
  return Dirty.Rect(Width, Height);
}
