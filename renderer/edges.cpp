// Edge scanning, the rasterizer's second stage: the triangles set up once a frame (setup.h)
// have their edges walked band by band (ScanEdges, see bands.h), each band recording only its
// own rows, in triangle order. Every triangle appends at most one span per row to
// BackBuffer.ScanLines and plots a red marker at every crossing in a valid row. Running values
// along an edge are rounded to float at every row; they are never computed in closed form except
// through AdvanceFloat, which gives exactly the row-by-row results.
//
// At the end of the file, the reference: DrawPoly, ScanEdge and AddEdgePoint, one triangle, one
// edge and one crossing at a time, counting crossings in ScanFill as the design states them. The
// frame does not use them; the tests hold the frame's stages equal to them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/float_steps.h"

namespace {

constexpr uint32_t MarkerColor = 0x00FF0000;  // RGBA(255, 0, 0, 0)

// The rows an edge walks, and its crossings in each: one a row, two in its only row for an edge
// whose ends share a row.
struct TRowCover {
  int32_t Low, High, Crossings;
};

TRowCover CoverOf(const TEdge& E) {
  return TRowCover{std::min(E.RowA, E.RowB), std::max(E.RowA, E.RowB), E.RowA == E.RowB ? 2 : 1};
}

// x, 1/w, u/w and v/w of a point of an edge, in that order: a walk's four sums a row are one
// vector addition, each lane rounded to float as its own addition would be.
using TEdgeValues = float __attribute__((vector_size(16)));

TEdgeValues ValuesOf(const TScreenVertex& P) { return TEdgeValues{P.X, P.Z, P.U, P.V}; }
TEdgeValues StepsOf(const TEdge& E) { return TEdgeValues{E.DX, E.DZ, E.DU, E.DV}; }

// A span's end as the walk holds it, its column in place of x: stored with one copy.
static_assert(offsetof(TSpan, Z1) == offsetof(TSpan, X1) + 4 &&
              offsetof(TSpan, U1) == offsetof(TSpan, X1) + 8 &&
              offsetof(TSpan, V1) == offsetof(TSpan, X1) + 12 &&
              offsetof(TSpan, Z2) == offsetof(TSpan, X2) + 4 &&
              offsetof(TSpan, U2) == offsetof(TSpan, X2) + 8 &&
              offsetof(TSpan, V2) == offsetof(TSpan, X2) + 12);
void StoreEnd(int32_t* End, int32_t X, TEdgeValues Values) {
  Values[0] = std::bit_cast<float>(X);
  std::memcpy(End, &Values, sizeof Values);
}

// The running values of an edge's walk at row Row.
struct TEdgeWalk {
  TEdgeValues Values;
  int32_t Row;

  // The values at the next row.
  void Advance(TEdgeValues Steps) { Values = Values + Steps; }
};

// Rows before a band are passed in closed form (AdvanceFloat) only when there are many: a few
// additions a row cost less than the four jumps up to about this many rows.
constexpr int32_t StepByStep = 128;

// Records crossings of one triangle's edges in the rows of one band.
// The back buffer's storage is looked up once, not at every crossing.
struct TEdgeScan {
  const TSetUpPoly& Poly;
  TRowBand Band;
  int32_t Stamp = Poly.Stamp;
  int32_t Texture = Poly.Texture;
  TScanLine* Lines = BackBuffer.ScanLines.data();
  int32_t* Fills = BackBuffer.ScanFill.data();
  TColourPlane& Colour = BackBuffer.Colour;
  size_t PlaneWords = size_t(BackBuffer.PlaneSize) / 4;
  int32_t Width = BackBuffer.Width;

  // The marker in both colour planes, nothing outside the buffer: what PutPixel would write,
  // with the row's dirty columns widened to it and the planes' storage looked up once.
  void Mark(int32_t X, int32_t Y) const {
    if (X < 0 || X >= Width) return;
    uint32_t* Pixel = Colour.Row(Y, X, X) + X;
    Pixel[0] = MarkerColor;
    Pixel[PlaneWords] = MarkerColor;
  }

  // A crossing of a row in which the triangle has recorded Before crossings already: the first
  // starts the row's span, the second is its second end, and a later one replaces the second end
  // unless it lies at either end.
  void Record(int32_t Before, TScanLine& Line, int32_t X, TEdgeValues Values) const {
    if (Before == 0) {
      // The second end stays zero until a second crossing comes.
      TSpan Span{0, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, Stamp, Texture};
      StoreEnd(&Span.X1, X, Values);
      Line.push_back(Span);
    } else if (TSpan& Span = Line.back(); Before == 1 || (X != Span.X1 && X != Span.X2)) {
      StoreEnd(&Span.X2, X, Values);
      Span.Texture = Texture;
    }
  }

  // The walk of edge E at the first of its rows in the band, as a row-by-row walk from its first
  // corner leaves it there; false when none of its rows lies in the band. Rows before the band
  // only advance the running values. Once the walk has left the band in its direction no later
  // row can be recorded here, so it stops there: at Last.
  bool EnterBand(const TEdge& E, TEdgeWalk& W, int32_t& Last) const {
    const int32_t N = E.RowB - E.RowA;
    const int32_t Step = N > 0 ? 1 : -1;
    const int32_t Walked = (N > 0 ? N : -N) + 1;
    const int32_t Before = Step > 0 ? Band.First - E.RowA : E.RowA - (Band.End - 1);
    if (Before >= Walked) return false;
    const int32_t Skipped = std::max(Before, 0);
    if (Skipped <= StepByStep) {
      W = TEdgeWalk{ValuesOf(E.A), E.RowA + Skipped * Step};
      const TEdgeValues Steps = StepsOf(E);
      for (int32_t I = 0; I < Skipped; ++I) W.Advance(Steps);
    } else {
      const TEdgeValues Values{
          AdvanceFloat(E.A.X, E.DX, Skipped), AdvanceFloat(E.A.Z, E.DZ, Skipped),
          AdvanceFloat(E.A.U, E.DU, Skipped), AdvanceFloat(E.A.V, E.DV, Skipped)};
      W = TEdgeWalk{Values, E.RowA + Skipped * Step};
    }
    Last = Step > 0 ? std::min(E.RowB, Band.End - 1) : std::max(E.RowB, Band.First);
    return Step > 0 ? W.Row <= Last : W.Row >= Last;
  }

  // Rows W.Row .. W.Row + (Rows - 1) x Step of edge E, in each of which the triangle has
  // recorded Before crossings already (2 standing for any more).
  template <int32_t Before>
  void Run(const TEdge& E, int32_t Step, int32_t Rows, TEdgeWalk& W) const {
    // Copies in registers: the stores into the spans cannot change them.
    const TEdgeScan Scan = *this;
    const TEdgeValues Steps = StepsOf(E);
    TEdgeWalk Walk = W;
    for (int32_t I = 0; I < Rows; ++I, Walk.Row += Step) {
      const int32_t Column = Ceil(Walk.Values[0]);
      Scan.Mark(Column, Walk.Row);
      Scan.Record(Before, Scan.Lines[size_t(Walk.Row)], Column, Walk.Values);
      Walk.Advance(Steps);
    }
    W = Walk;
  }

  // The crossings that the edges Earlier[0 .. Count - 1] record in Row, and the last row from Row
  // on in direction Step where that stays so.
  static int32_t RunFrom(const TRowCover* Earlier, int32_t Count, int32_t Row, int32_t Step,
                         int32_t& RunEnd) {
    int32_t Before = 0;
    RunEnd = Step > 0 ? INT32_MAX : INT32_MIN;
    for (int32_t J = 0; J < Count; ++J) {
      const TRowCover& C = Earlier[J];
      const bool Inside = Row >= C.Low && Row <= C.High;
      if (Inside) Before += C.Crossings;
      if (Step > 0 && Row <= C.High) RunEnd = std::min(RunEnd, Inside ? C.High : C.Low - 1);
      if (Step < 0 && Row >= C.Low) RunEnd = std::max(RunEnd, Inside ? C.Low : C.High + 1);
    }
    return Before;
  }

  // Edge K of the triangle. Its crossings in a row come after those of the triangle's earlier
  // edges there, and how many those are follows from the rows the edges cover: so the walk goes
  // in runs of rows that record the same end, and ScanFill is not needed.
  void EdgeOfTriangle(int32_t K, const TRowCover* Cover) const {
    const TEdge& E = Poly.Edges[K];
    if (E.RowA == E.RowB) {
      if (E.RowA < Band.First || E.RowA >= Band.End) return;
      int32_t RunEnd;
      const int32_t Before = RunFrom(Cover, K, E.RowA, 1, RunEnd);
      CrossAt(Before, Ceil(E.A.X), E.RowA, ValuesOf(E.A));
      CrossAt(Before + 1, Ceil(E.B.X), E.RowB, ValuesOf(E.B));
      return;
    }
    TEdgeWalk W;
    int32_t Last;
    if (!EnterBand(E, W, Last)) return;
    const int32_t Step = E.RowB > E.RowA ? 1 : -1;
    while (Step > 0 ? W.Row <= Last : W.Row >= Last) {
      int32_t RunEnd;
      const int32_t Before = RunFrom(Cover, K, W.Row, Step, RunEnd);
      RunEnd = Step > 0 ? std::min(RunEnd, Last) : std::max(RunEnd, Last);
      const int32_t Rows = (RunEnd - W.Row) * Step + 1;
      if (Before == 0) Run<0>(E, Step, Rows, W);
      else if (Before == 1) Run<1>(E, Step, Rows, W);
      else Run<2>(E, Step, Rows, W);
    }
  }

  void CrossAt(int32_t Before, int32_t X, int32_t Y, TEdgeValues Values) const {
    Mark(X, Y);
    Record(std::min(Before, 2), Lines[size_t(Y)], X, Values);
  }

  // The three edges in order.
  void Triangle() const {
    if (Poly.RowHigh < Band.First || Poly.RowLow >= Band.End) return;
    const TRowCover Cover[3] = {CoverOf(Poly.Edges[0]), CoverOf(Poly.Edges[1]), CoverOf(Poly.Edges[2])};
    for (int32_t K = 0; K < 3; ++K) EdgeOfTriangle(K, Cover);
  }
};

}  // namespace

void ScanEdges(TRowBand Band) {
  for (const TSetUpPoly& Poly : AcceptedPolys()) TEdgeScan{Poly, Band}.Triangle();
}

void ScanEdges() {
  ForEachBand(int32_t(BackBuffer.ScanLines.size()), [](TRowBand Band) { ScanEdges(Band); });
}

// ---- the reference: one triangle, one edge, one crossing ---------------------------------------

namespace {

// The crossing-by-crossing walk of DrawPoly's reference: crossings counted in ScanFill.
struct TCrossingScan : TEdgeScan {
  // One crossing, counted in ScanFill.
  void AddPoint(int32_t X, int32_t Y, TEdgeValues Values) const {
    if (Y < Band.First || Y >= Band.End) return;
    Mark(X, Y);
    int32_t& Fill = Fills[size_t(Y)];
    Record(Fill, Lines[size_t(Y)], X, Values);
    Fill = Fill == 0 ? 1 : 2;
  }

  // Walks an edge that is not flat, one crossing a row, counted in ScanFill.
  void Edge(const TEdge& E) const {
    TEdgeWalk W;
    int32_t Last;
    if (!EnterBand(E, W, Last)) return;
    const int32_t Step = E.RowB > E.RowA ? 1 : -1;
    const TEdgeValues Steps = StepsOf(E);
    for (; Step > 0 ? W.Row <= Last : W.Row >= Last; W.Row += Step) {
      AddPoint(Ceil(W.Values[0]), W.Row, W.Values);
      W.Advance(Steps);
    }
  }
};

TRowBand AllRows() { return TRowBand{0, int32_t(BackBuffer.ScanLines.size()), 0}; }

}  // namespace

void DrawPoly(int32_t Index) {
  TSetUpPoly Poly;
  if (!SetUpPoly(Index, Poly)) return;
  TEdgeScan{Poly, AllRows()}.Triangle();
  ++BackBuffer.PolyCount;
}


void ScanEdge(int From, int To) {
  const TSetUpPoly Poly{{}, BackBuffer.Texture, BackBuffer.PolyCount, 0, 0, {}};
  const TEdge E = SetUpEdge(PolyVerts[From], PolyVerts[To]);
  const TCrossingScan Scan{{Poly, AllRows()}};
  if (E.RowA != E.RowB) {
    Scan.Edge(E);
    return;
  }
  Scan.AddPoint(Ceil(E.A.X), E.RowA, ValuesOf(E.A));
  Scan.AddPoint(Ceil(E.B.X), E.RowB, ValuesOf(E.B));
}

void AddEdgePoint(int32_t X, int32_t Y, int32_t Texture, float Z, float U, float V) {
  const TSetUpPoly Poly{{}, Texture, BackBuffer.PolyCount, 0, 0, {}};
  TCrossingScan{{Poly, AllRows()}}.AddPoint(X, Y, TEdgeValues{0.0f, Z, U, V});
}
