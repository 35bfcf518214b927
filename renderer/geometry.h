// The geometry store: corner positions, corner normals and triangles, filled once at start-up
// and only read while frames are drawn. Corners are never shared: every triangle owns three
// positions and three normals, so triangle p refers to entries 3p, 3p + 1 and 3p + 2.
#pragma once
#include <cstdint>
#include <vector>

#include "renderer/transform.h"

struct TTexCoords {
  float U1, V1, U2, V2, U3, V3;
};

// The integer part of a triangle: what AppendPoly takes before the texture coordinates.
struct TPolyIndices {
  int32_t VertexIndex[3];
  int32_t NormalIndex[3];
  int32_t Texture;
};

struct TPoly {
  int32_t VertexIndex[3];
  int32_t NormalIndex[3];
  int32_t Texture;  // not checked against the texture store
  TTexCoords TexCoords;
};

using TVects = std::vector<TVect>;
using TPolys = std::vector<TPoly>;

extern TVects Vertices;
extern TVects Normals;
extern TPolys Polys;

TTexCoords MakeTexCoords(float U1, float V1, float U2, float V2, float U3, float V3);
int32_t AddVertex(const TVect& V);
int32_t AddNormal(const TVect& N);
void AppendPoly(const TPolyIndices& Indices, const TTexCoords& TexCoords);
// Verts holds the three corner positions followed by their three normals.
void AddPoly(const TVect (&Verts)[6], int32_t Texture, const TTexCoords& TexCoords);
// Empties the store (program end, tests).
void ReleaseGeometry();
