// The column walk of span filling: the part of a span inside the buffer, column by column, with a
// strict 1/w depth test, one reciprocal per drawn pixel and the texel written as the frame pixel.
//
// Three walks give the same pixels, depths and counts to the bit: the plain one, a column at a
// time, one that takes 8 columns at a time (AVX2) wherever the running values allow it, and one
// that takes 16 (AVX-512) throughout. The widest one the processor has is used; tests and
// benchmarks may choose.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pixels/quick_pixels.h"

constexpr uint32_t OutsideTextureColor = 0x00008000;  // RGBA(0, 128, 0, 0)

// u/w, v/w and 1/w of the current column and their steps from column to column.
struct TRunning {
  float U, V, Z;
  float DU, DV, DZ;
  void Advance() {
    U = U + DU;
    V = V + DV;
    Z = Z + DZ;
  }
  // Steps column steps at once, with exactly the step-by-step results.
  void Advance(int64_t Steps);
};

// Where the walk stands in the buffer: the pixel's depth and its colour in plane 0; plane 1 lies
// PlaneWords further on. Step is +1 or -1 (or 0 for a one-column span).
struct TCursor {
  float* Depth;
  uint32_t* Colour;
  size_t PlaneWords;
  int32_t Step;
  void Advance(int32_t Columns) {
    Depth += ptrdiff_t(Columns) * Step;
    Colour += ptrdiff_t(Columns) * Step;
  }
};

struct TTexels;
using TWalk = int32_t (*)(const TRunning& R, int32_t Skipped, const TCursor& C, int32_t Count,
                          const TTexels& Texels);

// What the walk needs of a texture, and the walk chosen for it: looked up once, used for many
// spans.
struct TTexels {
  TQuickPixels* Accessor;
  const uint8_t* Row0;  // the rows the 32-bit accessor reads
  intptr_t RowStep;
  uint32_t MaxX, MaxY;  // width - 1, height - 1
  double ScaleX, ScaleY;
  bool Direct;  // 32 bits a pixel: texel words are read here as the accessor would read them
  TWalk Walk;   // the chosen walk that can read this texture
};

// The texture's texels and the walk for it, as chosen now (SetColumnWalk).
TTexels TexelsOf(TQuickPixels& Pixels, int32_t Width, int32_t Height);

enum class TColumnWalk { Plain, Wide8, Wide16 };
// The widest walk this processor runs.
TColumnWalk BestColumnWalk();
// Chooses the walk; one the processor cannot run falls back to the next narrower one.
void SetColumnWalk(TColumnWalk Walk);
TColumnWalk CurrentColumnWalk();

// Walks Count columns from C on. R holds the running values Skipped columns before C's: columns
// outside the buffer, which the values step through but nothing is drawn in. Returns the pixels
// drawn.
inline int32_t WalkColumns(const TRunning& R, int32_t Skipped, const TCursor& C, int32_t Count,
                           const TTexels& Texels) {
  return Texels.Walk(R, Skipped, C, Count, Texels);
}
