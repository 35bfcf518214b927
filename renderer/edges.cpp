// Polygon setup and edge scanning.
//
// DrawPoly reads one triangle, appends at most one span per row to BackBuffer.ScanLines, plots a
// red marker at every crossing in a valid row, and leaves ScanFill zero. Running values along an
// edge are stored as float at every step, so they are walked row by row from the corner, never
// computed in closed form.
#include <algorithm>
#include <cmath>

#include "renderer/backbuffer.h"
#include "renderer/geometry.h"
#include "renderer/rasterizer.h"
#include "renderer/transform.h"

TScreenVertex PolyVerts[3];

namespace {

constexpr uint32_t MarkerColor = 0x00FF0000;  // RGBA(255, 0, 0, 0)

int32_t Ceil(float Value) { return static_cast<int32_t>(std::ceil(Value)); }

bool Representable(const TVect& Window) {
  return std::fabs(Window.X) <= MaxWindowCoordinate && std::fabs(Window.Y) <= MaxWindowCoordinate;
}

// Projects the corners into PolyVerts; false when the triangle must be dropped: a corner at clip
// W 1 or nearer (or with no projection at all), or one whose window position is not finite or
// too far out to be a pixel position.
bool ProjectCorners(const TPoly& Poly) {
  const TTexCoords& T = Poly.TexCoords;
  const float Us[3] = {T.U1, T.U2, T.U3};
  const float Vs[3] = {T.V1, T.V2, T.V3};
  bool Accepted = true;
  for (int K = 0; K < 3; ++K) {
    TVect Window{0.0f, 0.0f, 0.0f};  // clip W 0 when ProjectVertex gives no result
    ProjectVertex(Vertices[Poly.VertexIndex[K]], Window);
    PolyVerts[K] = TScreenVertex{Window.X, Window.Y, Window.Z, Us[K], Vs[K]};
    Accepted = Accepted && Window.Z > 1.0f && Representable(Window);
  }
  return Accepted;
}

// From clip W and (u, v) to the quantities that vary linearly across the window.
void SetUpPerspective() {
  for (TScreenVertex& P : PolyVerts) {
    const float R = 1.0f / P.Z;
    P.Z = R;
    P.U = P.U * R;
    P.V = P.V * R;
  }
}

// Only the rows between the highest and lowest corner can have been touched.
void ResetScanFill() {
  int32_t Low = Ceil(PolyVerts[0].Y);
  int32_t High = Low;
  for (const TScreenVertex& P : PolyVerts) {
    Low = std::min(Low, Ceil(P.Y));
    High = std::max(High, Ceil(P.Y));
  }
  Low = std::max(Low, 0);
  High = std::min(High, BackBuffer.Height - 1);
  for (int32_t Y = Low; Y <= High; ++Y) BackBuffer.ScanFill[Y] = 0;
}

}  // namespace

void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V) {
  if (Y < 0 || Y >= static_cast<int32_t>(BackBuffer.ScanLines.size())) return;
  PutPixel(X, Y, MarkerColor);

  TScanLine& Line = BackBuffer.ScanLines[Y];
  const int32_t Count = BackBuffer.ScanFill[Y];
  if (Count == 0) {
    TSpan Span{};
    Span.Poly = BackBuffer.PolyCount;
    Line.push_back(Span);
  }
  TSpan& Span = Line.back();
  if (Count == 0) {
    Span.X1 = X;
    Span.Z1 = Z;
    Span.U1 = U;
    Span.V1 = V;
    Span.Texture = Texture;
  } else if (Count == 1 || (X != Span.X1 && X != Span.X2)) {
    Span.X2 = X;
    Span.Z2 = Z;
    Span.U2 = U;
    Span.V2 = V;
    Span.Texture = Texture;
  }
  BackBuffer.ScanFill[Y] = Count == 0 ? 1 : 2;
}

void ScanEdge(int From, int To) {
  const TScreenVertex& A = PolyVerts[From];
  const TScreenVertex& B = PolyVerts[To];
  const int32_t Texture = BackBuffer.Texture;
  const int32_t RowA = Ceil(A.Y);
  const int32_t RowB = Ceil(B.Y);
  const int32_t N = RowB - RowA;

  if (N == 0) {
    AddEdgePoint(Ceil(A.X), RowA, Texture, A.Z, A.U, A.V);
    AddEdgePoint(Ceil(B.X), RowB, Texture, B.Z, B.U, B.V);
    return;
  }

  const int32_t Step = N > 0 ? 1 : -1;
  const float Rows = static_cast<float>(N > 0 ? N : -N);
  const float DX = (B.X - A.X) / Rows;
  const float DZ = (B.Z - A.Z) / Rows;
  const float DU = (B.U - A.U) / Rows;
  const float DV = (B.V - A.V) / Rows;
  float X = A.X, Z = A.Z, U = A.U, V = A.V;

  // Rows before the buffer only advance the running values, which must arrive at the first row
  // inside exactly as a row-by-row walk leaves them. Once the walk has left the buffer in its
  // direction no later row can be recorded, so it stops there.
  const int32_t Walked = (N > 0 ? N : -N) + 1;
  const int32_t Before = Step > 0 ? -RowA : RowA - (BackBuffer.Height - 1);
  const int32_t Skipped = std::clamp(Before, 0, Walked);
  for (int32_t I = 0; I < Skipped; ++I) {
    X = X + DX;
    Z = Z + DZ;
    U = U + DU;
    V = V + DV;
  }
  const int32_t LastRow = Step > 0 ? std::min(RowB, BackBuffer.Height - 1) : std::max(RowB, 0);
  for (int32_t Row = RowA + Skipped * Step; Step > 0 ? Row <= LastRow : Row >= LastRow;
       Row += Step) {
    AddEdgePoint(Ceil(X), Row, Texture, Z, U, V);
    X = X + DX;
    Z = Z + DZ;
    U = U + DU;
    V = V + DV;
  }
}

void DrawPoly(int32_t Index) {
  const TPoly& Poly = Polys[Index];
  BackBuffer.Texture = Poly.Texture;
  if (!ProjectCorners(Poly)) return;
  SetUpPerspective();
  ScanEdge(0, 1);
  ScanEdge(1, 2);
  ScanEdge(2, 0);
  ++BackBuffer.PolyCount;
  ResetScanFill();
}
