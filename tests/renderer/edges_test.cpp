#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <tuple>
#include <limits>
#include <utility>
#include <vector>

#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/geometry.h"
#include "renderer/edges.h"

namespace {

constexpr uint32_t Red = 0x00FF0000;

struct EdgeFixture : ::testing::Test {
  void SetUp() override {
    InitBackBuffer(32, 16);
    ClearBackBuffer();
    ReleaseGeometry();
  }
  void TearDown() override {
    ReleaseBackBuffer();
    ReleaseGeometry();
  }

  static void SetCorners(std::initializer_list<std::pair<float, float>> Corners) {
    int K = 0;
    for (auto [X, Y] : Corners) PolyVerts[K++] = TScreenVertex{X, Y, 0.1f, 0.0f, 0.0f};
  }
  static void ScanTriangle() {
    ScanEdge(0, 1);
    ScanEdge(1, 2);
    ScanEdge(2, 0);
  }
  static std::vector<std::pair<int32_t, int32_t>> SpanEnds(int32_t Row) {
    std::vector<std::pair<int32_t, int32_t>> Ends;
    for (const TSpan& S : BackBuffer.ScanLines[Row]) Ends.emplace_back(S.X1, S.X2);
    return Ends;
  }
  static uint32_t Plane(int Index, int32_t X, int32_t Y) {
    const uint8_t* P = BackBuffer.Memory.get() + Index * BackBuffer.PlaneSize;
    return reinterpret_cast<const uint32_t*>(P)[Y * BackBuffer.Width + X];
  }
  // A triangle in eye space of the identity model-view, whose clip W is minus its z.
  static void AddEyeTriangle(float Z0, float Z1, float Z2, int32_t Texture = 0) {
    const TVect Verts[6] = {{-1, -1, Z0}, {1, -1, Z1}, {0, 1, Z2},
                            {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    AddPoly(Verts, Texture, MakeTexCoords(0, 0, 1, 0, 1, 1));
  }
  // Everything the edge scan leaves: spans to the bit, both colour planes, the counts.
  static auto Snapshot() {
    std::vector<std::vector<int32_t>> Rows;
    for (const TScanLine& Line : BackBuffer.ScanLines) {
      std::vector<int32_t> Row;
      for (const TSpan& S : Line) {
        for (float F : {S.Z1, S.Z2, S.U1, S.U2, S.V1, S.V2}) Row.push_back(std::bit_cast<int32_t>(F));
        Row.insert(Row.end(), {S.X1, S.X2, S.Poly, S.Texture});
      }
      Rows.push_back(Row);
    }
    std::vector<uint8_t> Pixels(BackBuffer.Memory.get(), BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize);
    return std::tuple(Rows, Pixels, BackBuffer.PolyCount, BackBuffer.Texture, BackBuffer.ScanFill);
  }
  static void IdentityView() {
    Viewport = TViewport{0, 0, 32, 16};
    SetPerspective(45, 2.0f, 1, 1000);
    LoadIdentity(ModelView);
  }
};

}  // namespace

TEST_F(EdgeFixture, WorkedTriangleGivesOneSpanPerRow) {
  SetCorners({{10.5f, 2.2f}, {20.0f, 5.0f}, {5.0f, 7.5f}});
  ScanTriangle();
  using Ends = std::vector<std::pair<int32_t, int32_t>>;
  const Ends Expected[] = {{{11, 11}}, {{16, 10}}, {{20, 9}}, {{15, 8}}, {{10, 7}}, {{5, 5}}};
  for (int32_t Row = 0; Row < 16; ++Row) {
    if (Row >= 3 && Row <= 8) {
      EXPECT_EQ(SpanEnds(Row), Expected[Row - 3]) << "row " << Row;
    } else {
      EXPECT_TRUE(BackBuffer.ScanLines[Row].empty()) << "row " << Row;
    }
  }
  // Every crossing leaves a red marker, in both planes, including the replaced end 20 of row 5.
  for (auto [X, Y] : {std::pair{11, 3}, {16, 4}, {20, 5}, {9, 5}, {5, 8}, {7, 7}}) {
    EXPECT_EQ(Plane(0, X, Y), Red) << X << "," << Y;
    EXPECT_EQ(Plane(1, X, Y), Red) << X << "," << Y;
  }
}

TEST_F(EdgeFixture, FlatTriangleKeepsTheFirstEndAndTheLastNewColumn) {
  struct Case {
    float X0, X1, X2;
    std::pair<int32_t, int32_t> Ends;
  } Cases[] = {
      {4, 12, 8, {4, 8}},    // corner 1's column is not covered
      {4, 12, 12, {4, 12}},  // corner 2 on corner 1's column: X2 stays at corner 1
      {4, 12, 4, {4, 12}},   // corner 2 on corner 0's column
  };
  for (const Case& C : Cases) {
    ClearBackBuffer();
    SetCorners({{C.X0, 5.3f}, {C.X1, 5.9f}, {C.X2, 5.1f}});
    ScanTriangle();
    EXPECT_EQ(SpanEnds(6), (std::vector{C.Ends}));
  }
}

TEST_F(EdgeFixture, EdgeStartsAtTheCornersOwnColumnOnBothEndRows) {
  SetCorners({{3.0f, 3.2f}, {9.0f, 7.0f}});
  ScanEdge(0, 1);
  // Rows 4 to 7: the start column is not corrected for the distance from 3.2 to row 4.
  const int32_t Columns[] = {3, 5, 7, 9};
  for (int32_t Row = 0; Row < 16; ++Row) {
    if (Row >= 4 && Row <= 7) {
      ASSERT_EQ(BackBuffer.ScanLines[Row].size(), 1u) << Row;
      EXPECT_EQ(BackBuffer.ScanLines[Row][0].X1, Columns[Row - 4]) << Row;
      EXPECT_EQ(BackBuffer.ScanFill[Row], 1);
    } else {
      EXPECT_TRUE(BackBuffer.ScanLines[Row].empty()) << Row;
    }
  }
}

TEST_F(EdgeFixture, CrossingsOutsideTheRowsAreIgnoredAndOffColumnsHaveNoMarker) {
  const std::vector<uint8_t> Before(BackBuffer.Memory.get(),
                                    BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize);
  AddEdgePoint(5, -1, 0, 0.1f, 0, 0);
  AddEdgePoint(5, 16, 0, 0.1f, 0, 0);
  AddEdgePoint(-3, 4, 2, 0.1f, 0.2f, 0.3f);
  AddEdgePoint(32, 4, 2, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(std::vector<uint8_t>(BackBuffer.Memory.get(),
                                 BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize),
            Before);
  ASSERT_EQ(BackBuffer.ScanLines[4].size(), 1u);
  const TSpan& S = BackBuffer.ScanLines[4][0];
  EXPECT_EQ(S.X1, -3);
  EXPECT_EQ(S.X2, 32);
  EXPECT_EQ(S.Texture, 2);
  EXPECT_EQ(S.U1, 0.2f);
  EXPECT_EQ(S.V2, 0.3f);
}

TEST_F(EdgeFixture, ThirdCrossingOnAnEndChangesNothingButStillMarks) {
  AddEdgePoint(3, 2, 0, 0.1f, 0, 0);
  AddEdgePoint(9, 2, 0, 0.2f, 0, 0);
  AddEdgePoint(9, 2, 0, 0.3f, 0, 0);
  AddEdgePoint(3, 2, 0, 0.4f, 0, 0);
  ASSERT_EQ(BackBuffer.ScanLines[2].size(), 1u);
  EXPECT_EQ(BackBuffer.ScanLines[2][0].Z1, 0.1f);
  EXPECT_EQ(BackBuffer.ScanLines[2][0].Z2, 0.2f);
  AddEdgePoint(6, 2, 0, 0.5f, 0, 0);
  EXPECT_EQ(BackBuffer.ScanLines[2][0].X2, 6);
  EXPECT_EQ(BackBuffer.ScanLines[2][0].Z2, 0.5f);
  EXPECT_EQ(Plane(0, 6, 2), Red);
}

TEST_F(EdgeFixture, DrawPolySetsUpOneOverWAndLeavesScanFillZero) {
  IdentityView();
  AddEyeTriangle(-4, -4, -4, 1);
  DrawPoly(0);
  EXPECT_EQ(BackBuffer.PolyCount, 1);
  EXPECT_EQ(BackBuffer.Texture, 1);
  EXPECT_EQ(PolyVerts[0].Z, 0.25f);
  EXPECT_EQ(PolyVerts[1].U, 0.25f);  // u = 1 at corner 1, times 1/w
  for (int32_t Fill : BackBuffer.ScanFill) EXPECT_EQ(Fill, 0);
  int32_t Spans = 0;
  for (const TScanLine& Line : BackBuffer.ScanLines) {
    for (const TSpan& S : Line) {
      EXPECT_EQ(S.Poly, 0);
      EXPECT_EQ(S.Texture, 1);
      EXPECT_EQ(S.Z1, 0.25f);
      ++Spans;
    }
  }
  EXPECT_GT(Spans, 2);
}

TEST_F(EdgeFixture, TrianglesAtOrBeforeClipWOneOrNotRepresentableAreDropped) {
  IdentityView();
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  AddEyeTriangle(-4, -1, -4, 5);        // clip W exactly 1: the strict test drops it
  AddEyeTriangle(-4, -4, 0, 5);         // clip W 0: no projection at all
  AddEyeTriangle(-4, NaN, -4, 5);       // not finite
  AddEyeTriangle(-4, -4, -1.0001f, 5);  // w just above 1: accepted
  const TVect Far[6] = {{1e9f, 0, -4}, {0, 0, -4}, {0, 1, -4}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(Far, 5, MakeTexCoords(0, 0, 1, 0, 1, 1));  // projects a billion pixels out
  const TVect Infinite[6] = {{Inf, 0, -4}, {0, 0, -4}, {0, 1, -4}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(Infinite, 5, MakeTexCoords(0, 0, 1, 0, 1, 1));
  AddEyeTriangle(-6, -6, -6, 6);

  const std::vector<uint8_t> Blank(BackBuffer.Memory.get(),
                                   BackBuffer.Memory.get() + BackBuffer.PlaneSize);
  for (int32_t I : {0, 1, 2}) {
    DrawPoly(I);
    EXPECT_EQ(BackBuffer.Texture, 5);  // set first, even for a dropped triangle
  }
  EXPECT_EQ(BackBuffer.PolyCount, 0);
  EXPECT_EQ(std::vector<uint8_t>(BackBuffer.Memory.get(),
                                 BackBuffer.Memory.get() + BackBuffer.PlaneSize),
            Blank);
  for (const TScanLine& Line : BackBuffer.ScanLines) EXPECT_TRUE(Line.empty());

  DrawPoly(3);
  EXPECT_EQ(BackBuffer.PolyCount, 1);
  DrawPoly(4);
  DrawPoly(5);
  EXPECT_EQ(BackBuffer.PolyCount, 1);
  DrawPoly(6);  // receives the stamp the dropped ones would have had
  EXPECT_EQ(BackBuffer.PolyCount, 2);
  bool SawSecond = false;
  for (const TScanLine& Line : BackBuffer.ScanLines) {
    for (const TSpan& S : Line) {
      if (S.Texture == 6) {
        EXPECT_EQ(S.Poly, 1);
        SawSecond = true;
      }
    }
  }
  EXPECT_TRUE(SawSecond);
}

// DrawPoly does not count a row's crossings in ScanFill: it knows from the rows each edge covers
// which end a crossing writes. It leaves what the three edges walked one crossing at a time leave,
// wherever edges share rows: flat edges, a corner above or below both others, corners on each
// other's columns, rows and columns beyond the buffer.
TEST_F(EdgeFixture, DrawPolyRecordsWhatTheEdgesOneCrossingAtATimeRecord) {
  IdentityView();
  struct Case {
    const char* Name;
    float X0, Y0, X1, Y1, X2, Y2;  // eye space at z = -4: about 4.8 pixels a unit
  } Cases[] = {
      {"plain", -1, -1, 1.2f, -0.3f, 0.1f, 1},
      {"flat edge 0 to 1", -1, -1, 1, -1, 0, 1},
      {"flat edge 1 to 2", 0, -1, 1, 1, -1, 1},
      {"flat edge 2 to 0", -1, 1, 0, -1, 1, 1},
      {"all on one row", -2, 0.1f, 1, 0.1f, 0, 0.1f},
      {"corner 1 on top", -1, -1, 0.3f, 1.5f, 1, -0.5f},
      {"corner 1 at the bottom", -1, 1, 0.3f, -1.5f, 1, 0.5f},
      {"corner 0 on top", 0, 1.4f, -1, -1, 1, -0.2f},
      {"corner 2 on top", -1, -0.6f, 1, -1.2f, 0.2f, 1.5f},
      {"corner 2 at the bottom", -1, 0.5f, 1, 1.2f, 0.2f, -1.5f},
      {"thin sliver", 0, -1.5f, 0.02f, 1.5f, 0.01f, 0},
      {"one column", 0.5f, -1.5f, 0.5f, 1.5f, 0.5f, 0.2f},
      {"beyond every side", -9, -5, 9, -4, 0.5f, 6},
      {"beside the buffer", -9, -5, -8, 4, -12, 6},
  };
  for (const Case& C : Cases) {
    ReleaseGeometry();
    const TVect Verts[6] = {{C.X0, C.Y0, -4}, {C.X1, C.Y1, -4}, {C.X2, C.Y2, -4},
                            {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    AddPoly(Verts, 3, MakeTexCoords(0, 0.5f, 1, 0.25f, 0.75f, 1));
    std::fill(BackBuffer.Memory.get(), BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize, 0);
    ClearBackBuffer();
    DrawPoly(0);
    const auto Drawn = Snapshot();
    // The same corners, as DrawPoly set them up, walked crossing by crossing.
    std::fill(BackBuffer.Memory.get(), BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize, 0);
    ClearBackBuffer();
    ScanTriangle();
    std::fill(BackBuffer.ScanFill.begin(), BackBuffer.ScanFill.end(), 0);
    ++BackBuffer.PolyCount;
    EXPECT_TRUE(Snapshot() == Drawn) << C.Name;
  }
}

TEST_F(EdgeFixture, LongEdgesLeavingTheBufferRecordTheSameCrossings) {
  // An edge from far below the buffer to far above it: the rows inside carry the running sums
  // walked from the corner, and nothing is recorded outside.
  SetCorners({{0.5f, -5000.5f}, {300.25f, 90000.0f}});
  ScanEdge(0, 1);
  float X = 0.5f;
  const float DX = (300.25f - 0.5f) / float(90000 - (-5000));
  for (int32_t Row = -5000; Row < 0; ++Row) X = X + DX;
  for (int32_t Row = 0; Row < 16; ++Row) {
    ASSERT_EQ(BackBuffer.ScanLines[Row].size(), 1u);
    EXPECT_EQ(BackBuffer.ScanLines[Row][0].X1, int32_t(std::ceil(X))) << Row;
    X = X + DX;
  }
}

// The frame's way of setting up triangles, a run at a time with the rows shared out among the
// render threads, leaves exactly what one DrawPoly after another leaves.
TEST_F(EdgeFixture, SetUpPolysAndScanEdgesEqualDrawPolyOneByOne) {
  IdentityView();
  AddEyeTriangle(-4, -4, -4, 1);
  AddEyeTriangle(-4, -1, -4, 2);  // dropped
  AddEyeTriangle(-2, -6, -3, 3);
  AddEyeTriangle(-1.5f, -1.5f, -8, 4);
  // Corners at the positions of the previous triangle's, in another order, as the two triangles
  // of a panel have them; then one at a corner of the dropped triangle, which an earlier triangle
  // has too; then positions differing from the previous ones in one coordinate.
  const TVect Rotated[6] = {{0, 1, -8}, {-1, -1, -1.5f}, {2, 1, -8},
                            {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(Rotated, 5, MakeTexCoords(0, 0, 1, 0, 1, 1));
  const TVect Dropped[6] = {{1, -1, -1}, {0, 1, -8}, {-1, -1, -4},
                            {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(Dropped, 6, MakeTexCoords(0, 0, 1, 0, 1, 1));
  const TVect Moved[6] = {{1, -1, -4}, {0, 1, -7}, {-1, -1.5f, -4},
                          {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(Moved, 7, MakeTexCoords(0, 0, 1, 0, 1, 1));
  const int32_t Count = int32_t(Polys.size());
  for (int32_t I = 0; I < Count; ++I) DrawPoly(I);
  const auto OneByOne = Snapshot();
  for (int32_t Threads : {1, 2, 3}) {
    SetRenderThreads(Threads);
    ClearBackBuffer();
    std::fill(BackBuffer.Memory.get(), BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize, 0);
    SetUpPolys(0, Count);
    ScanEdges();
    EXPECT_TRUE(Snapshot() == OneByOne) << Threads << " threads";
  }
  SetRenderThreads(2);
}

// A run of SetUpPolys projects with the matrices of its own time: a triangle at the positions of
// the previous run's last one is projected again after the model-view has moved, as DrawPoly does.
TEST_F(EdgeFixture, SetUpPolysProjectsWithTheMatricesOfItsRun) {
  const TVect First[6] = {{-1, -1, -4}, {1, -1, -4}, {1, 1, -4}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const TVect Second[6] = {{-1, -1, -4}, {-1, 1, -4}, {1, 1, -4}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  AddPoly(First, 1, MakeTexCoords(0, 0, 1, 0, 1, 1));
  AddPoly(Second, 2, MakeTexCoords(0, 0, 0, 1, 1, 1));
  auto Draw = [](auto Triangle) {
    std::fill(BackBuffer.Memory.get(), BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize, 0);
    ClearBackBuffer();
    IdentityView();
    Triangle(0);
    Translate(0.75f, 0.5f, -1.0f);
    Triangle(1);
    return Snapshot();
  };
  const auto OneByOne = Draw([](int32_t I) { DrawPoly(I); });
  const auto InRuns = Draw([](int32_t I) {
    SetUpPolys(I, 1);
    ScanEdges();
  });
  EXPECT_TRUE(InRuns == OneByOne);
}
