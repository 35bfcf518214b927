// The stages of a frame in one pass over the bands of rows (threads/bands.h).
//
// ClearBackBuffer, ScanEdges and RenderScanLines each change only the rows they work on, and a
// row's result depends on that row alone and on state they only read (the set-up triangles,
// the textures). So a band may be cleared, scanned and filled in turn by one thread, while its
// rows are in that thread's cache, with exactly the results of the three stages one after the
// other over all rows. Each stage's work on one band is its overload taking a TRowBand
// (backbuffer.h, edges.h, spans.h).
#pragma once
#include <cstdint>

// ClearBackBuffer(); SetUpPolys(First, Count); ScanEdges(); RenderScanLines(); with their
// results: the triangles are set up first, then each band is cleared, scanned and filled.
void FramePass(int32_t First, int32_t Count);
