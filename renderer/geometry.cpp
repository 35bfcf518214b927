/*
 * Appends triangles and their corner data to three global vectors that refer to one another by
 * index. AddPoly stores three positions and three normals, then passes the indices it got back to
 * AppendPoly, which copies them without a range check.
 */
#include "renderer/geometry.h"

TVects Vertices;
TVects Normals;
TPolys Polys;

TTexCoords MakeTexCoords(float U1, float V1, float U2, float V2, float U3, float V3) {
  return TTexCoords{U1, V1, U2, V2, U3, V3};
}

int32_t AddVertex(const TVect& V) {
  Vertices.push_back(V);
  return static_cast<int32_t>(Vertices.size() - 1);
}

int32_t AddNormal(const TVect& N) {
  Normals.push_back(N);
  return static_cast<int32_t>(Normals.size() - 1);
}

void AppendPoly(const TPolyIndices& Indices, const TTexCoords& TexCoords) {
  TPoly Poly;
  for (int K = 0; K < 3; ++K) {
    Poly.VertexIndex[K] = Indices.VertexIndex[K];
    Poly.NormalIndex[K] = Indices.NormalIndex[K];
  }
  Poly.Texture = Indices.Texture;
  Poly.TexCoords = TexCoords;
  Polys.push_back(Poly);
}

void AddPoly(const TVect (&Verts)[6], int32_t Texture, const TTexCoords& TexCoords) {
  TPolyIndices Indices;
  for (int K = 0; K < 3; ++K) Indices.VertexIndex[K] = AddVertex(Verts[K]);
  for (int K = 0; K < 3; ++K) Indices.NormalIndex[K] = AddNormal(Verts[3 + K]);
  Indices.Texture = Texture;
  AppendPoly(Indices, TexCoords);
}

void ReleaseGeometry() {
  // Swapping with an empty temporary frees the storage as well; clear() would keep the capacity.
  TVects().swap(Vertices);
  TVects().swap(Normals);
  TPolys().swap(Polys);
}
