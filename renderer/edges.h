// Polygon setup and edge scanning, the first phase of the rasterizer: each triangle's edges are
// scanned into per-row spans (DrawPoly), which span filling (spans.h) then draws.
#pragma once
#include <cstdint>

#include "threads/bands.h"

// A triangle corner in the window: column, row, and after setup 1/w, u/w and v/w.
struct TScreenVertex {
  float X, Y, Z, U, V;
};

extern TScreenVertex PolyVerts[3];

// Corners whose window column or row lies further than this from the origin are not
// representable as pixel positions (nor are non-finite ones): their triangle is dropped like
// one that fails the near test. A sane scene stays far inside it; the demo's corners stay within
// a few thousand pixels.
constexpr float MaxWindowCoordinate = 262144.0f;  // 2^18: over 300 window widths

// Sets up triangle Index of the geometry store and records its edge crossings: at most one span
// per row, a red marker at every crossing in a valid row. Leaves ScanFill all zero.
void DrawPoly(int32_t Index);
// DrawPoly for triangles First .. First + Count - 1 in order, with the same results; the rows
// are shared out among the render threads.
void DrawPolys(int32_t First, int32_t Count);
// Walks the edge from corner From to corner To of PolyVerts, one crossing per row.
void ScanEdge(int From, int To);
// Records one crossing at column X of row Y as an end of the current triangle's span there.
void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V);

// DrawPolys in two halves, for a pass over the bands (frame_pass.h). The set-up of triangles
// First .. First + Count - 1: every triangle projected and stamped before any band is scanned.
void SetUpPolys(int32_t First, int32_t Count);
// The crossings of the set-up triangles' edges in the rows of Band, in triangle order.
void ScanEdgesInBand(TRowBand Band);
