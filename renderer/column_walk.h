// The column walk of span filling: the part of a span inside the buffer, column by column, with a
// strict 1/w depth test, one reciprocal per drawn pixel and the texel written as the frame pixel.
//
// Two walks give the same pixels, depths and counts to the bit: the plain one, a column at a
// time, and the lane walk (lane_walk.inc), 4 columns at a time with SSE4.1, NEON or WebAssembly
// SIMD128, 8 with AVX2 or 16 with AVX-512. The widest one the processor runs is chosen at
// start-up, but for SSE4.1's, where the plain one is faster (DefaultColumnWalk); tests and
// benchmarks may choose another.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/texels.h"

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
// PlaneWords further on. Step is +1 or -1 (or 0 for a one-column span). Room: the columns of the
// row from the cursor's on in the walk's direction, its own included; a walk may read them and
// write back what it read beyond the span (no other thread writes the row meanwhile). 0: the
// span's own columns alone.
struct TCursor {
  float* Depth;
  uint32_t* Colour;
  size_t PlaneWords;
  int32_t Step;
  int32_t Room = 0;
  void Advance(int32_t Columns) {
    Depth += ptrdiff_t(Columns) * Step;
    Colour += ptrdiff_t(Columns) * Step;
  }
};

// Walks Count columns from C on. R holds the running values Skipped columns before C's: columns
// outside the buffer, which the values step through but nothing is drawn in. Returns the pixels
// drawn.
using TWalk = int32_t (*)(const TRunning& R, int32_t Skipped, const TCursor& C, int32_t Count,
                          const TTexels& Texels);

enum class TColumnWalk { Plain, Lanes4, Lanes8, Lanes16 };  // narrowest first
// The widest walk this processor runs.
TColumnWalk BestColumnWalk();
// The walk span filling takes unless another is chosen: the widest, but where that is the 4-lane
// walk on x86-64, the plain one, which is faster there.
TColumnWalk DefaultColumnWalk();
// The walk Kind; one the processor cannot run gives the next narrower one.
TWalk ColumnWalkOf(TColumnWalk Kind);
// "plain", "wide4", "wide8" or "wide16", as the tools and the benchmarks name it.
const char* ColumnWalkName(TColumnWalk Kind);
// Chooses the walk that span filling takes from the next frame on.
void SetColumnWalk(TColumnWalk Kind);
TColumnWalk CurrentColumnWalk();
// The walk chosen: at start-up the default one, later the one SetColumnWalk chose.
TWalk ChosenColumnWalk();
