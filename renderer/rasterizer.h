// The two-phase rasterizer: polygon setup scans each triangle's edges into per-row spans
// (DrawPoly), then span filling draws every span of the frame with perspective-correct
// texturing and a strict 1/w depth test (RenderScanLines).
#pragma once
#include <cstdint>

// A triangle corner in the window: column, row, and after setup 1/w, u/w and v/w.
struct TScreenVertex {
  float X, Y, Z, U, V;
};

extern TScreenVertex PolyVerts[3];
// Pixels that passed the depth test in the last RenderScanLines.
extern int32_t PixelCount;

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

// Fills every span recorded since the last ClearBackBuffer; counts the pixels drawn.
void RenderScanLines();
