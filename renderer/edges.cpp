// Polygon setup and edge scanning.
//
// DrawPoly reads one triangle, appends at most one span per row to BackBuffer.ScanLines, plots a
// red marker at every crossing in a valid row, and leaves ScanFill zero. Running values along an
// edge are rounded to float at every row; they are never computed in closed form except through
// AdvanceFloat, which gives exactly the row-by-row results.
//
// DrawPolys does the same for a run of triangles: it sets them all up first, then scans their
// edges band by band (see bands.h), each band recording only its own rows, in triangle order.
#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/float_steps.h"
#include "renderer/geometry.h"
#include "renderer/transform.h"

TScreenVertex PolyVerts[3];

namespace {

constexpr uint32_t MarkerColor = 0x00FF0000;  // RGBA(255, 0, 0, 0)

// The ceiling of a value well inside the int range (window coordinates are bounded): the
// truncation, plus one where it fell below.
int32_t Ceil(float Value) {
  const int32_t Truncated = static_cast<int32_t>(Value);
  return Truncated + (static_cast<float>(Truncated) < Value);
}

bool Representable(const TVect& Window) {
  return std::fabs(Window.X) <= MaxWindowCoordinate && std::fabs(Window.Y) <= MaxWindowCoordinate;
}

// Projects the corners into Verts; false when the triangle must be dropped: a corner at clip W 1
// or nearer (or with no projection at all), or one whose window position is not finite or too
// far out to be a pixel position.
bool ProjectCorners(const TPoly& Poly, TScreenVertex (&Verts)[3]) {
  const TTexCoords& T = Poly.TexCoords;
  const float Us[3] = {T.U1, T.U2, T.U3};
  const float Vs[3] = {T.V1, T.V2, T.V3};
  bool Accepted = true;
  for (int K = 0; K < 3; ++K) {
    TVect Window{0.0f, 0.0f, 0.0f};  // clip W 0 when ProjectVertex gives no result
    ProjectVertex(Vertices[Poly.VertexIndex[K]], Window);
    Verts[K] = TScreenVertex{Window.X, Window.Y, Window.Z, Us[K], Vs[K]};
    Accepted = Accepted && Window.Z > 1.0f && Representable(Window);
  }
  return Accepted;
}

// From clip W and (u, v) to the quantities that vary linearly across the window.
void SetUpPerspective(TScreenVertex (&Verts)[3]) {
  for (TScreenVertex& P : Verts) {
    const float R = 1.0f / P.Z;
    P.Z = R;
    P.U = P.U * R;
    P.V = P.V * R;
  }
}

// An edge from corner A to corner B, walked one row at a time from A's row to B's.
struct TEdge {
  TScreenVertex A, B;
  int32_t RowA, RowB;
  float DX, DZ, DU, DV;  // per row; unused where both ends share a row
};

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

// One accepted triangle, ready for its edges to be scanned.
struct TSetUpPoly {
  TScreenVertex Verts[3];
  int32_t Texture;
  int32_t Stamp;  // PolyCount when it was accepted
  // The rows between its highest and its lowest corner: all that its edges can touch.
  int32_t RowLow, RowHigh;
  TEdge Edges[3];  // corners 0 to 1, 1 to 2, 2 to 0: set up once for every band
};

void FindRows(TSetUpPoly& Poly) {
  Poly.RowLow = Poly.RowHigh = Ceil(Poly.Verts[0].Y);
  for (const TScreenVertex& P : Poly.Verts) {
    Poly.RowLow = std::min(Poly.RowLow, Ceil(P.Y));
    Poly.RowHigh = std::max(Poly.RowHigh, Ceil(P.Y));
  }
}

// Records crossings of one triangle's edges in the rows of one band.
// The back buffer's storage is looked up once, not at every crossing.
struct TEdgeScan {
  const TSetUpPoly& Poly;
  TRowBand Band;
  TScanLine* Lines = BackBuffer.ScanLines.data();
  int32_t* Fills = BackBuffer.ScanFill.data();
  TColourPlane& Colour = BackBuffer.Colour;
  size_t PlaneWords = size_t(BackBuffer.PlaneSize) / 4;
  int32_t Width = BackBuffer.Width;

  // The marker, as PutPixel writes it: both planes, nothing outside the buffer.
  void Mark(int32_t X, int32_t Y) const {
    if (X < 0 || X >= Width) return;
    uint32_t* Pixel = Colour.Row(Y, X, X) + X;
    Pixel[0] = MarkerColor;
    Pixel[PlaneWords] = MarkerColor;
  }

  void AddPoint(int32_t X, int32_t Y, float Z, float U, float V) const {
    if (Y < Band.First || Y >= Band.End) return;
    Mark(X, Y);

    TScanLine& Line = Lines[size_t(Y)];
    int32_t& Fill = Fills[size_t(Y)];
    const int32_t Count = Fill;
    if (Count == 0) {
      // The second end stays zero until a second crossing comes.
      Line.push_back(TSpan{X, 0, Z, 0.0f, U, 0.0f, V, 0.0f, Poly.Stamp, Poly.Texture});
    } else if (TSpan& Span = Line.back(); Count == 1 || (X != Span.X1 && X != Span.X2)) {
      Span.X2 = X;
      Span.Z2 = Z;
      Span.U2 = U;
      Span.V2 = V;
      Span.Texture = Poly.Texture;
    }
    Fill = Count == 0 ? 1 : 2;
  }

  void Edge(const TEdge& E) const {
    const int32_t N = E.RowB - E.RowA;
    if (N == 0) {
      AddPoint(Ceil(E.A.X), E.RowA, E.A.Z, E.A.U, E.A.V);
      AddPoint(Ceil(E.B.X), E.RowB, E.B.Z, E.B.U, E.B.V);
      return;
    }

    // Rows before the band only advance the running values, which must arrive at its first row
    // exactly as a row-by-row walk leaves them. Once the walk has left the band in its direction
    // no later row can be recorded here, so it stops there.
    const int32_t Step = N > 0 ? 1 : -1;
    const int32_t Walked = (N > 0 ? N : -N) + 1;
    const int32_t Before = Step > 0 ? Band.First - E.RowA : E.RowA - (Band.End - 1);
    const int32_t Skipped = std::clamp(Before, 0, Walked);
    float X = AdvanceFloat(E.A.X, E.DX, Skipped);
    float Z = AdvanceFloat(E.A.Z, E.DZ, Skipped);
    float U = AdvanceFloat(E.A.U, E.DU, Skipped);
    float V = AdvanceFloat(E.A.V, E.DV, Skipped);
    const int32_t LastRow = Step > 0 ? std::min(E.RowB, Band.End - 1) : std::max(E.RowB, Band.First);
    for (int32_t Row = E.RowA + Skipped * Step; Step > 0 ? Row <= LastRow : Row >= LastRow;
         Row += Step) {
      AddPoint(Ceil(X), Row, Z, U, V);
      X = X + E.DX;
      Z = Z + E.DZ;
      U = U + E.DU;
      V = V + E.DV;
    }
  }

  // The three edges in order, then ScanFill back to 0 on the rows they can have touched.
  void Triangle() const {
    if (Poly.RowHigh < Band.First || Poly.RowLow >= Band.End) return;
    for (const TEdge& E : Poly.Edges) Edge(E);
    const int32_t Low = std::max(Poly.RowLow, Band.First);
    const int32_t High = std::min(Poly.RowHigh, Band.End - 1);
    for (int32_t Y = Low; Y <= High; ++Y) BackBuffer.ScanFill[size_t(Y)] = 0;
  }
};

TRowBand AllRows() { return TRowBand{0, int32_t(BackBuffer.ScanLines.size()), 0}; }

// Sets up triangle Index as DrawPoly's first steps do: BackBuffer.Texture and PolyVerts change
// even for a dropped triangle. True when it is accepted.
bool SetUpPoly(int32_t Index, TSetUpPoly& Out) {
  const TPoly& Poly = Polys[size_t(Index)];
  BackBuffer.Texture = Poly.Texture;
  const bool Accepted = ProjectCorners(Poly, PolyVerts);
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

// The triangles of one DrawPolys call, set up; reused from call to call.
std::vector<TSetUpPoly> Accepted;

}  // namespace

void SetUpPolys(int32_t First, int32_t Count) {
  Accepted.clear();
  for (int32_t Index = First; Index < First + Count; ++Index) {
    TSetUpPoly Poly;
    if (!SetUpPoly(Index, Poly)) continue;
    Accepted.push_back(Poly);
    ++BackBuffer.PolyCount;
  }
}

void ScanEdgesInBand(TRowBand Band) {
  for (const TSetUpPoly& Poly : Accepted) TEdgeScan{Poly, Band}.Triangle();
}

void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V) {
  const TSetUpPoly Poly{{}, Texture, BackBuffer.PolyCount, 0, 0, {}};
  TEdgeScan{Poly, AllRows()}.AddPoint(X, Y, Z, U, V);
}

void ScanEdge(int From, int To) {
  const TSetUpPoly Poly{{}, BackBuffer.Texture, BackBuffer.PolyCount, 0, 0, {}};
  TEdgeScan{Poly, AllRows()}.Edge(SetUpEdge(PolyVerts[From], PolyVerts[To]));
}

void DrawPoly(int32_t Index) {
  TSetUpPoly Poly;
  if (!SetUpPoly(Index, Poly)) return;
  TEdgeScan{Poly, AllRows()}.Triangle();
  ++BackBuffer.PolyCount;
}

void DrawPolys(int32_t First, int32_t Count) {
  SetUpPolys(First, Count);
  ForEachBand(int32_t(BackBuffer.ScanLines.size()), ScanEdgesInBand);
}
