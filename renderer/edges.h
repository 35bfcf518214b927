// Polygon setup and edge scanning, the first phase of the rasterizer: each triangle's edges are
// scanned into per-row spans, which span filling (spans.h) then draws.
//
// A frame takes two stages: SetUpPolys sets its triangles up once, then ScanEdges records their
// crossings, band by band on the render threads. DrawPoly, ScanEdge and AddEdgePoint apply the
// same rules one triangle, one edge and one crossing at a time; the tests hold the two equal.
#pragma once
#include <cstdint>

#include "threads/bands.h"

// A triangle corner in the window. Z, U and V change meaning at set-up: projected, Z is the
// corner's clip w and U, V are its texture coordinates; set up, they are 1/w, u/w and v/w.
struct TScreenVertex {
  float X, Y, Z, U, V;
};

extern TScreenVertex PolyVerts[3];

// Corners whose window column or row lies further than this from the origin are not
// representable as pixel positions (nor are non-finite ones): their triangle is dropped like
// one that fails the near test. A sane scene stays far inside it; the demo's corners stay within
// a few thousand pixels.
constexpr float MaxWindowCoordinate = 262144.0f;  // 2^18: over 300 window widths

// ---- the frame's stages ------------------------------------------------------------------------

// Sets up triangles First .. First + Count - 1 of the geometry store on the calling thread, as
// DrawPoly's first steps do: each is projected and dropped, or stamped with PolyCount, which
// counts it. Their crossings are recorded by ScanEdges.
void SetUpPolys(int32_t First, int32_t Count);
// Records the crossings of the set-up triangles' edges in the rows of Band, in triangle order.
void ScanEdges(TRowBand Band);
// ScanEdges on every band, shared out among the render threads. SetUpPolys and then this record
// what DrawPoly records for each of the triangles in turn.
void ScanEdges();

// ---- one triangle, one edge, one crossing --------------------------------------------------

// Sets up triangle Index of the geometry store and records its edge crossings: at most one span
// per row, a red marker at every crossing in a valid row. Leaves ScanFill all zero.
void DrawPoly(int32_t Index);
// Walks the edge from corner From to corner To of PolyVerts, one crossing per row.
void ScanEdge(int From, int To);
// Records one crossing at column X of row Y as an end of the current triangle's span there.
void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V);
