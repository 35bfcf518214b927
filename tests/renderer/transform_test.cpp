/*
 * Checks the vector, matrix and projection routines against values worked out by hand, then
 * against GLU as an independent reference. Viewport, Projection and ModelView are shared globals
 * that the calls modify in place, so each projection test first sets the state it reads. Points
 * pass through ModelView, then Projection, then the viewport scaling inside ProjectVertex.
 */
#include "renderer/transform.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectVect(const TVect& V, float X, float Y, float Z) {
  EXPECT_FLOAT_EQ(V.X, X);
  EXPECT_FLOAT_EQ(V.Y, Y);
  EXPECT_FLOAT_EQ(V.Z, Z);
}

// The transform state the demo uses, with the camera at Eye looking at the origin.
void DemoView(float EyeX, float EyeY, float EyeZ) {
  // LoadIdentity must come before LookAt, which builds on the current ModelView. Translate comes
  // last so that it acts on the object first: object point (2.5, 2.5, 0) lands on the origin, the
  // centre of the view.
  Viewport = TViewport{0, 0, 800, 600};
  SetPerspective(45, 4.0f / 3.0f, 1, 1000);
  LoadIdentity(ModelView);
  LookAt(EyeX, EyeY, EyeZ, 0, 0, 0, 0, 1, 0);
  Translate(-2.5f, -2.5f, 0);
}

}  // namespace

TEST(VectorMath, NormalizeScalesToUnitLengthAndKeepsZero) {
  struct Case {
    TVect In, Out;
  } Cases[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-30f, 0, 0}, {1, 0, 0}},  // the squares are summed wide: no underflow to length 0
      {{0, -2, 0}, {0, -1, 0}},
  };
  for (const Case& C : Cases) {
    TVect V = C.In;
    Normalize(V);
    ExpectVect(V, C.Out.X, C.Out.Y, C.Out.Z);
  }
}

TEST(VectorMath, CrossProductIsRightHandedAndMayAliasItsInputs) {
  TVect R;
  CrossProduct(MakeVect(1, 0, 0), MakeVect(0, 1, 0), R);
  ExpectVect(R, 0, 0, 1);
  CrossProduct(MakeVect(0, 1, 0), MakeVect(1, 0, 0), R);
  ExpectVect(R, 0, 0, -1);

  // No component is zero, so a result component written before its input was last read would
  // change the outcome.
  const TVect A0 = MakeVect(1.5f, -2, 3), B = MakeVect(-4, 5, 0.25f);
  TVect Separate;
  CrossProduct(A0, B, Separate);
  TVect A = A0;
  CrossProduct(A, B, A);
  ExpectVect(A, Separate.X, Separate.Y, Separate.Z);
  TVect B2 = B;
  CrossProduct(A0, B2, B2);
  ExpectVect(B2, Separate.X, Separate.Y, Separate.Z);
}

TEST(VectorMath, IdentityAndTranslationTransformPointsAndDirections) {
  TMatrix M;
  // Filled with other values first, so the check below fails if LoadIdentity skips an element that
  // should change.
  for (int I = 0; I < 16; ++I) M[I] = float(I) * 3.5f - 7;
  LoadIdentity(M);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(M[I], (I % 5 == 0) ? 1.0f : 0.0f) << I;

  TVect4 V{1.25f, -2, 3, 1}, R;
  TransformVect4(M, V, R);
  EXPECT_EQ(R.X, 1.25f);
  EXPECT_EQ(R.W, 1.0f);
  // Matrices are column-major: elements 12 to 14 hold the translation, giving 1.25 + 10 = 11.25
  // for X.
  M[12] = 10, M[13] = 20, M[14] = 30;
  TransformVect4(M, V, V);  // output aliasing the input
  EXPECT_EQ(V.X, 11.25f);
  EXPECT_EQ(V.Y, 18.0f);
  EXPECT_EQ(V.Z, 33.0f);
  EXPECT_EQ(V.W, 1.0f);
  // With W = 0 the translation column is multiplied away, so a direction keeps its value.
  TVect4 D{1, 2, 3, 0};
  TransformVect4(M, D, D);
  EXPECT_EQ(D.X, 1.0f);
  EXPECT_EQ(D.Y, 2.0f);
  EXPECT_EQ(D.Z, 3.0f);
}

TEST(Projection, PerspectiveMatrixElements) {
  SetPerspective(45, 4.0f / 3.0f, 1, 1000);
  // Element 5 is cot(22.5 degrees) and element 0 is that over the aspect, 2.414213 / (4/3) =
  // 1.81066. Element 10 is -(1000 + 1) / 999 and element 14 is -2 * 1000 * 1 / 999.
  EXPECT_NEAR(Projection[0], 1.81066f, 1e-5);
  EXPECT_NEAR(Projection[5], 2.414213f, 1e-6);
  EXPECT_NEAR(Projection[10], -1.002002f, 1e-6);
  EXPECT_EQ(Projection[11], -1.0f);
  EXPECT_NEAR(Projection[14], -2.002002f, 1e-6);
  for (int I : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(Projection[I], 0.0f) << I;
}

TEST(Projection, GuardsLeaveTheMatrixAsItWas) {
  Projection = TMatrix{};
  TVect Out{7, 8, 9};
  ProjectVertex(MakeVect(1, 2, -3), Out);  // all-zero projection: clip W is 0
  ExpectVect(Out, 7, 8, 9);

  SetPerspective(45, 4.0f / 3.0f, 1, 1000);
  const TMatrix Before = Projection;
  // Each row would make a divisor zero: the depth range, the sine of the half angle, or the
  // aspect.
  struct Case {
    float Fov, Aspect, Near, Far;
  } Guards[] = {{45, 4.0f / 3.0f, 5, 5}, {0, 4.0f / 3.0f, 1, 1000}, {45, 0, 1, 1000}};
  for (const Case& G : Guards) {
    SetPerspective(G.Fov, G.Aspect, G.Near, G.Far);
    for (int I = 0; I < 16; ++I) EXPECT_EQ(Projection[I], Before[I]);
  }
}

TEST(Projection, LookAtDownMinusZFromTheOriginIsTheIdentity) {
  LoadIdentity(ModelView);
  LookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(ModelView[I], (I % 5 == 0) ? 1.0f : 0.0f) << I;
}

TEST(Projection, MultMatrixMayTakeTheModelViewItself) {
  LoadIdentity(ModelView);
  LookAt(3, 4, 8, 0, 0, 0, 0, 1, 0);
  Translate(1, 2, 3);
  // A separate copy gives the reference product; passing ModelView itself must match it exactly,
  // though the output overwrites the input.
  const TMatrix Start = ModelView;
  MultMatrix(Start);
  const TMatrix Squared = ModelView;
  ModelView = Start;
  MultMatrix(ModelView);
  for (int I = 0; I < 16; ++I) EXPECT_EQ(ModelView[I], Squared[I]) << I;
}

TEST(Projection, PointsOfTheDemoViewFromPlusX) {
  DemoView(10, 0, 0);
  struct Case {
    // Window.Z is the distance in front of the eye, not a depth value. For the second case the
    // point is 1 above the axis at distance 10: 2.414213 / 10 = 0.2414213, then (0.2414213 * 0.5 +
    // 0.5) * 600 = 372.4264.
    TVect Object, Window;
  } Cases[] = {
      {{2.5f, 2.5f, 0}, {400, 300, 10}},
      {{2.5f, 3.5f, 0}, {400, 372.4264f, 10}},   // higher in the window: y grows upwards
      {{2.5f, 2.5f, -1}, {472.4264f, 300, 10}},
  };
  for (const Case& C : Cases) {
    TVect Out;
    ProjectVertex(C.Object, Out);
    EXPECT_NEAR(Out.X, C.Window.X, 1e-3);
    EXPECT_NEAR(Out.Y, C.Window.Y, 1e-3);
    EXPECT_FLOAT_EQ(Out.Z, C.Window.Z);
  }

  TVect Out{1, 2, 3};
  ProjectVertex(MakeVect(12.5f, 2.5f, 0), Out);  // in the eye plane: clip W exactly 0
  ExpectVect(Out, 1, 2, 3);
  // Only a clip W of zero leaves Out alone; here the point is 3 units behind the eye and is still
  // written, with a negative Z for callers to test.
  ProjectVertex(MakeVect(15.5f, 2.5f, 0), Out);  // behind the eye
  EXPECT_LT(Out.Z, 0.0f);
}

// An independent implementation of the same conventions: window x and y agree with GLU's.
TEST(Projection, AgreesWithGluProject) {
  const TVect Eyes[] = {{10, 0, 0}, {0, 0, 10}, {-7.07f, 0, 7.07f}, {3, 4, 8}, {-2, -6, -9}};
  const TVect Points[] = {{0, 0, -1}, {5, 5, -1}, {5, 0, -30}, {0, 5, -53}, {1.25f, 3.75f, 2}};
  for (const TVect& Eye : Eyes) {
    DemoView(Eye.X, Eye.Y, Eye.Z);
    double Model[16], Proj[16];
    for (int I = 0; I < 16; ++I) Model[I] = ModelView[I], Proj[I] = Projection[I];
    const GLint View[4] = {0, 0, 800, 600};
    for (const TVect& P : Points) {
      TVect Out;
      ProjectVertex(P, Out);
      if (Out.Z <= 0) continue;  // GLU projects points behind the eye too; we compare the visible
      double X, Y, Z;
      ASSERT_EQ(gluProject(P.X, P.Y, P.Z, Model, Proj, View, &X, &Y, &Z), GL_TRUE);
      // Z is left out because GLU returns a depth there, while Out.Z is a distance.
      EXPECT_NEAR(Out.X, X, 1e-3) << Eye.X << "," << Eye.Z;
      EXPECT_NEAR(Out.Y, Y, 1e-3) << Eye.X << "," << Eye.Z;
    }
  }
}
