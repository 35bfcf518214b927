// Edge scanning: each set-up triangle's edges (setup.h) are scanned into per-row spans, which
// span filling (spans.h) then draws.
//
// A frame takes two stages: SetUpPolys sets its triangles up once, then ScanEdges records their
// crossings, band by band on the render threads. The reference, DrawPoly, ScanEdge and
// AddEdgePoint, applies the same rules one triangle, one edge and one crossing at a time; the
// tests hold the two equal.
#pragma once
#include <cstdint>

#include "renderer/setup.h"
#include "threads/bands.h"

// Records the crossings of the set-up triangles' edges in the rows of Band, in triangle order.
void ScanEdges(TRowBand Band);
// ScanEdges on every band, shared out among the render threads. SetUpPolys and then this record
// what DrawPoly records for each of the triangles in turn.
void ScanEdges();

// ---- the reference: one triangle, one edge, one crossing ------------------------------------

// Sets up triangle Index of the geometry store and records its edge crossings: at most one span
// per row, a red marker at every crossing in a valid row. Leaves ScanFill all zero.
void DrawPoly(int32_t Index);
// Walks the edge from corner From to corner To of PolyVerts, one crossing per row.
void ScanEdge(int From, int To);
// Records one crossing at column X of row Y as an end of the current triangle's span there.
void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V);
