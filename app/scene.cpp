// The demo scene: square panels of 5 x 5 units facing +Z, one behind the other along -Z, each
// split along its diagonal into a triangle of each texture.
#include "app/frame.h"
#include "renderer/geometry.h"

namespace {

constexpr int32_t WallTexture = 0;    // "wall.jpg"
constexpr int32_t HeightTexture = 1;  // "height.jpg"

// The lower-right triangle (Y <= X) takes the height map, the upper-left one the wall; every
// corner has u = x / 5 and v = y / 5.
void AddPanel(float Z) {
  const TVect Normal = MakeVect(0.0f, 0.0f, 1.0f);
  const TVect LowerRight[6] = {MakeVect(0, 0, Z), MakeVect(5, 0, Z), MakeVect(5, 5, Z),
                               Normal, Normal, Normal};
  AddPoly(LowerRight, HeightTexture, MakeTexCoords(0, 0, 1, 0, 1, 1));
  const TVect UpperLeft[6] = {MakeVect(0, 0, Z), MakeVect(0, 5, Z), MakeVect(5, 5, Z),
                              Normal, Normal, Normal};
  AddPoly(UpperLeft, WallTexture, MakeTexCoords(0, 0, 0, 1, 1, 1));
}

}  // namespace

void BuildDemoScene() {
  AddPanel(-1.0f);
  // No panel between -1 and -5; the panel at -54 is stored but never drawn.
  for (int32_t I = 0; I < 50; ++I) AddPanel(static_cast<float>(-5 - I));
}
