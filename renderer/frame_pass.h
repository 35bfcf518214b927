// The three stages of a frame in one pass over the bands of rows (threads/bands.h).
//
// ClearBackBuffer, DrawPolys and RenderScanLines each change only the rows they work on, and a
// row's result depends on that row alone and on state they only read (the set-up triangles,
// the textures). So a band may be cleared, scanned and filled in turn by one thread, while its
// rows are in that thread's cache, with exactly the results of the three calls one after the
// other over all rows. The stages' work on one band: ClearBand (backbuffer.h), ScanEdgesInBand
// (edges.h), FillSpansInBand (spans.h).
#pragma once
#include <cstdint>

// ClearBackBuffer(); DrawPolys(First, Count); RenderScanLines(); with their results, in one
// pass over the bands.
void ClearDrawAndFill(int32_t First, int32_t Count);
