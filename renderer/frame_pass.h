// What the stages of a frame do to the rows of one band (bands.h), and the three stages in one
// pass over the bands.
//
// ClearBackBuffer, DrawPolys and RenderScanLines each change only the rows they work on, and a
// row's result depends on that row alone and on state they only read (the set-up triangles,
// the textures). So a band may be cleared, scanned and filled in turn by one thread, while its
// rows are in that thread's cache, with exactly the results of the three calls one after the
// other over all rows.
#pragma once
#include <cstdint>

#include "threads/bands.h"

// ClearBackBuffer's work on the rows of Band (PolyCount is the caller's).
void ClearBand(TRowBand Band);
// DrawPolys' set-up of triangles First .. First + Count - 1: every triangle projected and
// stamped before any band is scanned.
void SetUpPolys(int32_t First, int32_t Count);
// The crossings of the set-up triangles' edges in the rows of Band, in triangle order.
void ScanEdgesInBand(TRowBand Band);
// RenderScanLines' work on the rows of Band; returns the pixels drawn there.
int32_t FillSpansInBand(TRowBand Band);

// ClearBackBuffer(); DrawPolys(First, Count); RenderScanLines(); with their results, in one
// pass over the bands.
void ClearDrawAndFill(int32_t First, int32_t Count);
