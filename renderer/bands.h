// The rows of the back buffer split into bands, one for each render thread.
//
// Clearing, edge scanning and span filling change only the rows they work on, and every row's
// result depends on that row alone (and on read-only state: the transform, the set-up triangles,
// the textures), so the bands run at the same time with exactly the results of one pass over all
// rows. The caller's thread works on bands too.
#pragma once
#include <cstdint>

struct TRowBand {
  int32_t First;  // first row of the band
  int32_t End;    // one past its last row
  int32_t Index;  // 0 .. MaxBands - 1
};

constexpr int32_t MaxRenderThreads = 8;
constexpr int32_t MaxBands = 4 * MaxRenderThreads;

// Runs Work(Band, Context) once for each band of Rows rows and returns when every band is done.
void ForEachBand(int32_t Rows, void (*Work)(TRowBand Band, void* Context), void* Context);

// Runs Count(Band) once for each band of Rows rows, as ForEachBand does, and returns the sum of
// what they returned.
int32_t SumOverBands(int32_t Rows, int32_t (*Count)(TRowBand Band));

// How many threads render; 1 runs every band on the calling thread. The default is the number
// of cores, at most MaxRenderThreads.
void SetRenderThreads(int32_t Count);
int32_t RenderThreads();
