/*
 * Builds the model-view and projection matrices and takes positions through them to window pixels.
 * Translate and LookAt change ModelView through MultMatrix, so the operation applied last acts
 * first on a vertex, while SetPerspective replaces Projection outright. ProjectVertex reads both
 * matrices and Viewport, which start all zero and must be set before it is called: a zero
 * Projection gives clip w 0 and no output.
 */
#include "renderer/transform.h"

#include "renderer/wide_sums.h"

using Wide = TWide;

TMatrix Projection{};
TMatrix ModelView{};
TViewport Viewport{};

namespace {

TMatrix Identity() {
  TMatrix M;
  LoadIdentity(M);
  return M;
}

}  // namespace

TVect MakeVect(float X, float Y, float Z) { return TVect{X, Y, Z}; }

void Normalize(TVect& V) {
  // The squares are summed wide, so a vector of tiny components does not underflow to length 0.
  const float Length = static_cast<float>(
      Sqrt(Wide(V.X) * V.X + Wide(V.Y) * V.Y + Wide(V.Z) * V.Z));
  if (Length == 0.0f) return;
  V.X = V.X / Length;
  V.Y = V.Y / Length;
  V.Z = V.Z / Length;
}

void CrossProduct(const TVect& A, const TVect& B, TVect& R) {
  const float X = static_cast<float>(Wide(A.Y) * B.Z - Wide(A.Z) * B.Y);
  const float Y = static_cast<float>(Wide(A.Z) * B.X - Wide(A.X) * B.Z);
  const float Z = static_cast<float>(Wide(A.X) * B.Y - Wide(A.Y) * B.X);
  // Written only once all three components are done, so R may alias an operand.
  R = TVect{X, Y, Z};
}

void LoadIdentity(TMatrix& M) {
  // Column-major, the diagonal is elements 0, 5, 10 and 15.
  for (int I = 0; I < 16; ++I) M[I] = (I % 5 == 0) ? 1.0f : 0.0f;
}

void TransformVect4(const TMatrix& M, const TVect4& V, TVect4& R) {
  float Out[4];
  WideMatrixTimes(M.M, {V.X, V.Y, V.Z, V.W}, Out);
  R = TVect4{Out[0], Out[1], Out[2], Out[3]};
}

void SetPerspective(float FovY, float Aspect, float ZNear, float ZFar) {
  const float HalfAngle = static_cast<float>(Wide(FovY) / 2 * WidePi / 180);
  const float DeltaZ = ZFar - ZNear;
  const float Sine = static_cast<float>(Sin(Wide(HalfAngle)));
  if (DeltaZ == 0.0f || Sine == 0.0f || Aspect == 0.0f) return;
  const float Cotangent = static_cast<float>(Cos(Wide(HalfAngle)) / Sine);

  LoadIdentity(Projection);
  Projection[0] = Cotangent / Aspect;
  Projection[5] = Cotangent;
  // With ZNear 1 and ZFar 3 this is -2 and element 14 is -3: eye z -1 gives -1 / 1 = -1, eye z -3
  // gives 3 / 3 = 1.
  Projection[10] = static_cast<float>(-(Wide(ZFar) + ZNear) / DeltaZ);
  // Makes clip w the distance in front of the eye, -z; element 15 must lose the identity's 1 for
  // that.
  Projection[11] = -1.0f;
  Projection[14] = static_cast<float>(Wide(-2.0f) * ZNear * ZFar / DeltaZ);
  Projection[15] = 0.0f;
}

void MultMatrix(const TMatrix& M) {
  const TMatrix B = M;  // M may be ModelView itself
  TMatrix R;
  for (int J = 0; J < 4; ++J) {
    float Column[4];
    // Column J of the product is ModelView times column J of B; R collects them because ModelView
    // is still being read.
    WideMatrixTimes(ModelView.M, {B[4 * J], B[4 * J + 1], B[4 * J + 2], B[4 * J + 3]}, Column);
    for (int I = 0; I < 4; ++I) R[4 * J + I] = Column[I];
  }
  ModelView = R;
}

void Translate(float X, float Y, float Z) {
  TMatrix T = Identity();
  T[12] = X;
  T[13] = Y;
  T[14] = Z;
  MultMatrix(T);
}

void LookAt(float EyeX, float EyeY, float EyeZ, float CenterX, float CenterY, float CenterZ,
            float UpX, float UpY, float UpZ) {
  TVect Forward = MakeVect(CenterX - EyeX, CenterY - EyeY, CenterZ - EyeZ);
  Normalize(Forward);
  TVect Side;
  CrossProduct(Forward, MakeVect(UpX, UpY, UpZ), Side);
  Normalize(Side);
  TVect TrueUp;
  CrossProduct(Side, Forward, TrueUp);

  TMatrix View = Identity();
  View[0] = Side.X;
  View[4] = Side.Y;
  View[8] = Side.Z;
  View[1] = TrueUp.X;
  View[5] = TrueUp.Y;
  View[9] = TrueUp.Z;
  // The axes fill the rows of View; Forward is negated because the eye looks down -z.
  View[2] = -Forward.X;
  View[6] = -Forward.Y;
  View[10] = -Forward.Z;
  MultMatrix(View);
  // Multiplied in after the rotation, so vertices are moved to the eye first and then turned.
  Translate(-EyeX, -EyeY, -EyeZ);
}

void ProjectVertex(const TVect& V, TVect& Out) {
  // TransformVect4 twice, the eye position kept in registers between the two products.
  float Eye[4], Clip[4];
  WideMatrixTimes(ModelView.M, {V.X, V.Y, V.Z, 1.0f}, Eye);
  WideMatrixTimes(Projection.M, Eye, Clip);
  const float W = Clip[3];
  // A negative w passes; ProjectCorners drops such corners by their w.
  if (W == 0.0f) return;
  // With Viewport.X 0 and Width 800, clip x 2 and w 4 give 0.5, then 0.75, then column 600.
  float Window[2] = {Clip[0] / W, Clip[1] / W};
  // X x 0.5 + 0.5, then X x Width + X0: a float times 1 is that float, exactly, in the wide format.
  WideDots({{Window[0], Window[1]}, {0.5f, 0.5f}}, {{0.5f, 0.5f}, {1.0f, 1.0f}}, Window);
  WideDots({{Window[0], Window[1]}, {Viewport.X, Viewport.Y}},
           {{Viewport.Width, Viewport.Height}, {1.0f, 1.0f}}, Window);
  Out = TVect{Window[0], Window[1], W};
}
