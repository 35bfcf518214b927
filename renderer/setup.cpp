// Triangle set-up: projection, the near and range tests, the perspective quantities and the
// edges, once a frame, before the bands are scanned.
#include "renderer/setup.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "renderer/backbuffer.h"
#include "renderer/geometry.h"
#include "renderer/transform.h"

TScreenVertex PolyVerts[3];

namespace {

bool Representable(const TVect& Window) {
  return std::fabs(Window.X) <= MaxWindowCoordinate && std::fabs(Window.Y) <= MaxWindowCoordinate;
}

// The corners of the triangle projected last and their projections (ProjectVertex's window
// position and clip w), so that a corner at the same position is projected once: the two
// triangles of a panel share two corners, and the geometry store keeps each triangle's own copy.
// A projection depends only on the position and the two matrices, which a run of SetUpPolys does
// not change; the positions must be equal bit for bit (-0 is not +0). Count is 0 where there is
// nothing to take, as for DrawPoly, whose caller may change the matrices between triangles.
struct TProjectedCorners {
  TVect Position[3];
  TVect Window[3];
  int32_t Count = 0;
};

bool SamePosition(const TVect& A, const TVect& B) {
  return std::bit_cast<uint32_t>(A.X) == std::bit_cast<uint32_t>(B.X) &&
         std::bit_cast<uint32_t>(A.Y) == std::bit_cast<uint32_t>(B.Y) &&
         std::bit_cast<uint32_t>(A.Z) == std::bit_cast<uint32_t>(B.Z);
}

// X, Y: column, row; Z: clip w, 0 with no projection. Taken from Previous where it holds the
// position.
TVect WindowOf(const TVect& Position, const TProjectedCorners& Previous) {
  for (int32_t J = 0; J < Previous.Count; ++J)
    if (SamePosition(Previous.Position[J], Position)) return Previous.Window[J];
  TVect Window{0.0f, 0.0f, 0.0f};
  ProjectVertex(Position, Window);
  return Window;
}

// Projects the corners into Verts, and records them in Corners, which holds the previous
// triangle's; false when the triangle must be dropped: a corner at clip W 1 or nearer (or with no
// projection at all), or one whose window position is not finite or too far out to be a pixel
// position.
bool ProjectCorners(const TPoly& Poly, TScreenVertex (&Verts)[3], TProjectedCorners& Corners) {
  const TTexCoords& T = Poly.TexCoords;
  const float Us[3] = {T.U1, T.U2, T.U3};
  const float Vs[3] = {T.V1, T.V2, T.V3};
  TProjectedCorners These;
  bool Accepted = true;
  for (int K = 0; K < 3; ++K) {
    const TVect& Position = Vertices[Poly.VertexIndex[K]];
    const TVect Window = WindowOf(Position, Corners);
    These.Position[K] = Position;
    These.Window[K] = Window;
    const float ClipW = Window.Z;
    Verts[K] = TScreenVertex{Window.X, Window.Y, ClipW, Us[K], Vs[K]};
    Accepted = Accepted && ClipW > 1.0f && Representable(Window);
  }
  These.Count = 3;
  Corners = These;
  return Accepted;
}

// From clip w and (u, v) to the quantities that vary linearly across the window: Z, U and V
// become 1/w, u/w and v/w.
void SetUpPerspective(TScreenVertex (&Verts)[3]) {
  for (TScreenVertex& P : Verts) {
    const float ClipW = P.Z;
    const float R = 1.0f / ClipW;
    P.Z = R;  // 1/w from here on
    P.U = P.U * R;
    P.V = P.V * R;
  }
}

}  // namespace

TEdge SetUpEdge(const TScreenVertex& A, const TScreenVertex& B) {
  TEdge E{A, B, Ceil(A.Y), Ceil(B.Y), 0.0f, 0.0f, 0.0f, 0.0f};
  const int32_t N = E.RowB - E.RowA;
  if (N != 0) {
    const float Rows = static_cast<float>(N > 0 ? N : -N);
    E.DX = (B.X - A.X) / Rows;
    E.DZ = (B.Z - A.Z) / Rows;
    E.DU = (B.U - A.U) / Rows;
    E.DV = (B.V - A.V) / Rows;
  }
  return E;
}

namespace {

void FindRows(TSetUpPoly& Poly) {
  Poly.RowLow = Poly.RowHigh = Ceil(Poly.Verts[0].Y);
  for (const TScreenVertex& P : Poly.Verts) {
    Poly.RowLow = std::min(Poly.RowLow, Ceil(P.Y));
    Poly.RowHigh = std::max(Poly.RowHigh, Ceil(P.Y));
  }
}

// Sets up triangle Index as DrawPoly's first steps do: BackBuffer.Texture and PolyVerts change
// even for a dropped triangle. True when it is accepted. Corners: see ProjectCorners.
bool SetUpPoly(int32_t Index, TSetUpPoly& Out, TProjectedCorners& Corners) {
  const TPoly& Poly = Polys[size_t(Index)];
  BackBuffer.Texture = Poly.Texture;
  const bool Accepted = ProjectCorners(Poly, PolyVerts, Corners);
  if (Accepted) SetUpPerspective(PolyVerts);
  std::copy(std::begin(PolyVerts), std::end(PolyVerts), Out.Verts);
  Out.Texture = Poly.Texture;
  Out.Stamp = BackBuffer.PolyCount;
  if (Accepted) {  // a dropped triangle's rows may not be representable
    FindRows(Out);
    for (int K = 0; K < 3; ++K) Out.Edges[K] = SetUpEdge(Out.Verts[K], Out.Verts[(K + 1) % 3]);
  }
  return Accepted;
}

// The triangles of the last SetUpPolys that were accepted; the storage is reused.
std::vector<TSetUpPoly> Accepted;

}  // namespace

const std::vector<TSetUpPoly>& AcceptedPolys() { return Accepted; }

bool SetUpPoly(int32_t Index, TSetUpPoly& Out) {
  TProjectedCorners None;
  return SetUpPoly(Index, Out, None);
}

void SetUpPolys(int32_t First, int32_t Count) {
  Accepted.clear();
  TProjectedCorners Corners;
  for (int32_t Index = First; Index < First + Count; ++Index) {
    TSetUpPoly Poly;
    if (!SetUpPoly(Index, Poly, Corners)) continue;
    Accepted.push_back(Poly);
    ++BackBuffer.PolyCount;
  }
}
