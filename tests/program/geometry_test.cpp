/*
 * Checks the triangles that AddPoly and BuildDemoScene append to the global Vertices, Normals and
 * Polys, and the orbit of CameraPosition. The arrays outlive a test, so the tests that fill them
 * call ReleaseGeometry before and after. The camera test needs no geometry.
 */
#include <gtest/gtest.h>

#include "app/frame.h"
#include "renderer/geometry.h"

namespace {

struct SceneFixture : ::testing::Test {
  // Emptied first: triangles left in the store would shift the indices that the scene tests read.
  void SetUp() override {
    ReleaseGeometry();
    BuildDemoScene();
  }
  void TearDown() override { ReleaseGeometry(); }
};

void ExpectCorner(int32_t Index, float X, float Y, float Z) {
  EXPECT_EQ(Vertices[Index].X, X);
  EXPECT_EQ(Vertices[Index].Y, Y);
  EXPECT_EQ(Vertices[Index].Z, Z);
}

}  // namespace

TEST(GeometryStore, IndicesAreGivenInOrderAndCornersAreNeverShared) {
  ReleaseGeometry();
  EXPECT_EQ(AddVertex(MakeVect(1, 2, 3)), 0);
  EXPECT_EQ(AddVertex(MakeVect(1, 2, 3)), 1);
  // Restarts the indices at 0, so that triangle P owns entries 3 * P to 3 * P + 2.
  ReleaseGeometry();
  // Three positions, then the three normals that go with them.
  const TVect Corners[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  for (int I = 0; I < 3; ++I) AddPoly(Corners, 7 + I, MakeTexCoords(0, 0, 1, 0, 1, 1));
  ASSERT_EQ(Polys.size(), 3u);
  EXPECT_EQ(Vertices.size(), 9u);
  EXPECT_EQ(Normals.size(), 9u);
  for (int P = 0; P < 3; ++P) {
    for (int K = 0; K < 3; ++K) {
      EXPECT_EQ(Polys[P].VertexIndex[K], 3 * P + K);
      EXPECT_EQ(Polys[P].NormalIndex[K], 3 * P + K);
    }
    EXPECT_EQ(Polys[P].Texture, 7 + P);  // no texture loaded: stored all the same
  }
  const TTexCoords T = Polys[0].TexCoords;
  EXPECT_EQ((std::vector<float>{T.U1, T.V1, T.U2, T.V2, T.U3, T.V3}),
            (std::vector<float>{0, 0, 1, 0, 1, 1}));
  ReleaseGeometry();
}

TEST_F(SceneFixture, HoldsOneHundredAndTwoTrianglesInPanelOrder) {
  ASSERT_EQ(Polys.size(), 102u);
  EXPECT_EQ(Vertices.size(), 306u);
  EXPECT_EQ(Normals.size(), 306u);
  for (const TVect& N : Normals) EXPECT_EQ((std::vector<float>{N.X, N.Y, N.Z}), (std::vector<float>{0, 0, 1}));

  struct Case {
    int32_t Poly;
    TVect Corners[3];
    int32_t Texture;
    std::vector<float> TexCoords;
  } Cases[] = {
      // The lower-right half of the panel at z = -1, height map.
      {0, {{0, 0, -1}, {5, 0, -1}, {5, 5, -1}}, 1, {0, 0, 1, 0, 1, 1}},
      // The upper-left half of the panel at z = -5, wall.
      {3, {{0, 0, -5}, {0, 5, -5}, {5, 5, -5}}, 0, {0, 0, 0, 1, 1, 1}},
      // The last drawn, at z = -53; 100 and 101 at z = -54 are never drawn.
      {99, {{0, 0, -53}, {0, 5, -53}, {5, 5, -53}}, 0, {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& C : Cases) {
    // Unshared corners make the index plain arithmetic: polygon 99 is vertices 297 to 299.
    for (int K = 0; K < 3; ++K) ExpectCorner(3 * C.Poly + K, C.Corners[K].X, C.Corners[K].Y, C.Corners[K].Z);
    EXPECT_EQ(Polys[C.Poly].Texture, C.Texture) << C.Poly;
    const TTexCoords T = Polys[C.Poly].TexCoords;
    EXPECT_EQ((std::vector<float>{T.U1, T.V1, T.U2, T.V2, T.U3, T.V3}), C.TexCoords) << C.Poly;
  }
  // Vertices 300 to 305 are the corners of polygons 100 and 101; the first and the last are
  // checked.
  EXPECT_EQ(Vertices[300].Z, -54.0f);
  EXPECT_EQ(Vertices[305].Z, -54.0f);
}

TEST(Camera, CirclesTheOriginFromPlusXTowardsPlusZ) {
  const TVect Start = CameraPosition(0);
  EXPECT_EQ(Start.X, 10.0f);
  EXPECT_EQ(Start.Y, 0.0f);
  EXPECT_EQ(Start.Z, 0.0f);
  // 15708 ticks stand for 1.5708 radians, about 3.7e-6 past a quarter turn. At radius 10 that
  // leaves X near -3.7e-5, hence its wider tolerance, while Z barely moves from 10.
  const TVect Quarter = CameraPosition(15708);
  EXPECT_NEAR(Quarter.X, 0.0f, 1e-4);
  EXPECT_EQ(Quarter.Y, 0.0f);
  EXPECT_NEAR(Quarter.Z, 10.0f, 1e-6);
  const TVect Back = CameraPosition(-15708);  // ticks are signed
  EXPECT_NEAR(Back.Z, -10.0f, 1e-6);
}
