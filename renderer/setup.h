// Triangle set-up, the rasterizer's first stage: once a frame, on the calling thread, each
// triangle of the geometry store is projected, dropped or accepted, and an accepted one gets its
// perspective quantities and its three edges ready for the edge scan (edges.h), which then walks
// them band by band on the render threads.
#pragma once
#include <cstdint>
#include <vector>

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

// Sets up triangles First .. First + Count - 1 of the geometry store on the calling thread, as
// DrawPoly's first steps do: each is projected and dropped, or stamped with PolyCount, which
// counts it. Their crossings are recorded by ScanEdges (edges.h).
void SetUpPolys(int32_t First, int32_t Count);

// ---- what the edge scan reads ------------------------------------------------------------------

// The ceiling of a value well inside the int range (window coordinates are bounded): the
// truncation, plus one where it fell below.
inline int32_t Ceil(float Value) {
  const int32_t Truncated = static_cast<int32_t>(Value);
  return Truncated + (static_cast<float>(Truncated) < Value);
}

// An edge from corner A to corner B, walked one row at a time from A's row to B's.
struct TEdge {
  TScreenVertex A, B;
  int32_t RowA, RowB;
  float DX, DZ, DU, DV;  // per row, of x, 1/w, u/w, v/w; unused where both ends share a row
};

// The edge from A to B: its rows and its steps per row.
TEdge SetUpEdge(const TScreenVertex& A, const TScreenVertex& B);

// One accepted triangle, ready for its edges to be scanned.
struct TSetUpPoly {
  TScreenVertex Verts[3];
  int32_t Texture;
  int32_t Stamp;  // PolyCount when it was accepted
  // The rows between its highest and its lowest corner: all that its edges can touch.
  int32_t RowLow, RowHigh;
  TEdge Edges[3];  // corners 0 to 1, 1 to 2, 2 to 0: set up once for every band
};

// The triangles of the last SetUpPolys that were accepted, in order.
const std::vector<TSetUpPoly>& AcceptedPolys();

// Sets up triangle Index alone, as DrawPoly does (no corner taken from another triangle):
// BackBuffer.Texture and PolyVerts change even for a dropped triangle. True when it is accepted.
bool SetUpPoly(int32_t Index, TSetUpPoly& Out);
