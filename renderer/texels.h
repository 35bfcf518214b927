// What span filling reads of a texture: plain values, so that the column walks see neither the
// bitmap nor its pixel accessor.
#pragma once
#include <cstdint>

// A texture's texel words (bytes blue, green, red, x): row Y begins at Row0 + Y x RowStep. With
// its largest texel address each way.
struct TTexels {
  const uint8_t* Row0;
  intptr_t RowStep;
  uint32_t MaxX, MaxY;    // width - 1, height - 1
  double ScaleX, ScaleY;  // the same, as the factors of the texel address products
};

// The texels of a Width x Height texture (both at least 1) whose row 0 begins at Row0.
inline TTexels TexelsOf(const uint8_t* Row0, intptr_t RowStep, int32_t Width, int32_t Height) {
  const uint32_t MaxX = uint32_t(Width - 1), MaxY = uint32_t(Height - 1);
  return TTexels{Row0, RowStep, MaxX, MaxY, double(MaxX), double(MaxY)};
}
