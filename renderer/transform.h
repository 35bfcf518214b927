// Vector and matrix math and the transform state, in the conventions of the fixed-function GL
// pipeline: right-handed, column vectors multiplied from the left, column-major matrices,
// model-view operations multiplying on the right.
//
// Values at rest are float. Products, sums, quotients, roots, sines and cosines are evaluated in
// the wide format (TWide, a 64-bit mantissa: renderer/wide_float.h) and rounded to float exactly
// where a value is stored, so every result here is reproducible to the bit on every platform.
#pragma once
#include <cstdint>

struct TVect {
  float X, Y, Z;
};

struct TVect4 {
  float X, Y, Z, W;
};

// Row i, column j is element 4j + i: elements 12, 13, 14 hold a translation.
struct TMatrix {
  float M[16];
  float& operator[](int I) { return M[I]; }
  float operator[](int I) const { return M[I]; }
};

struct TViewport {
  float X, Y, Width, Height;
};

TVect MakeVect(float X, float Y, float Z);
// Scales V to unit length; a zero vector is left as it is.
void Normalize(TVect& V);
// R := A x B. R may be A or B.
void CrossProduct(const TVect& A, const TVect& B, TVect& R);
void LoadIdentity(TMatrix& M);
// R := M . V. R may be V.
void TransformVect4(const TMatrix& M, const TVect4& V, TVect4& R);

// ---- transform state ----------------------------------------------------------------------------

extern TMatrix Projection;  // eye -> clip; written only by SetPerspective
extern TMatrix ModelView;   // object -> eye
extern TViewport Viewport;  // normalised device coordinates -> window pixels

// Projection := the perspective matrix of FovY degrees; left unchanged when the far and near
// planes coincide, the field of view has a zero sine, or Aspect is zero.
void SetPerspective(float FovY, float Aspect, float ZNear, float ZFar);
// ModelView := ModelView x M. M may be ModelView itself.
void MultMatrix(const TMatrix& M);
void Translate(float X, float Y, float Z);
void LookAt(float EyeX, float EyeY, float EyeZ, float CenterX, float CenterY, float CenterZ,
            float UpX, float UpY, float UpZ);
// Out := (window x, window y, clip W) of V. Out is left as it was when the clip W is zero.
// Out may be V.
void ProjectVertex(const TVect& V, TVect& Out);
