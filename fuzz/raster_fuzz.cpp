// Fuzzes the rasterizer: a camera, a projection, a viewport and a few triangles from the input
// (layout in raster_input.h), through the stages of a frame: ClearBackBuffer, edge scanning,
// RenderScanLines. Any value is allowed where the demo has a number, so corners may be huge,
// tiny, behind the eye, infinite or NaN; only the texture index is kept valid, as the scene's
// builder guarantees it. Besides the sanitizers, the contracts in edges.h, spans.h and backbuffer.h
// are checked after every input, and the frame is drawn twice: once a triangle at a time with
// DrawPoly, once with SetUpPolys and ScanEdges, on one render thread and on three (the count
// alternates), which split the rows into different bands. Both must give the same pixels, depths
// and count.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frame.h"
#include "fuzz/raster_input.h"
#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/geometry.h"
#include "renderer/spans.h"
#include "renderer/textures.h"
#include "renderer/transform.h"
#include "testkit/bitmaps.h"

namespace {

using namespace RasterInput;

[[noreturn]] void Broken(const char* Contract) {
  std::fprintf(stderr, "raster_fuzz: broken contract: %s\n", Contract);
  std::abort();
}

// A square and a non-square texture, so that a swapped width and height reads outside one.
void MakeTextures() {
  const int Sizes[FuzzTextureCount][2] = {{8, 8}, {5, 3}};
  for (const auto& Size : Sizes) {
    TQuickPixels& Pixels =
        *TexturePixels[size_t(AddTexture(Fixtures::MakeBitmap(pf32bit, Size[0], Size[1])))];
    for (int Y = 0; Y < Size[1]; ++Y)
      for (int X = 0; X < Size[0]; ++X) Pixels.SetPixel(X, Y, TColor(0x10101 * (8 * Y + X)));
  }
}

float Coordinate(FuzzedDataProvider& Input) {
  switch (Input.ConsumeIntegralInRange<uint8_t>(0, 2)) {
    case Bits:
      return std::bit_cast<float>(Input.ConsumeIntegral<uint32_t>());
    case Special:
      return Input.PickValueInArray(SpecialCoordinates);
    default:
      return static_cast<int16_t>(Input.ConsumeIntegral<uint16_t>()) / 16.0f;
  }
}

TVect Vector(FuzzedDataProvider& Input) {
  const float X = Coordinate(Input);
  const float Y = Coordinate(Input);
  const float Z = Coordinate(Input);
  return MakeVect(X, Y, Z);
}

// The buffer is sized only when the input asks for the other size: 800 x 600 costs an
// allocation of several megabytes.
void UseBackBuffer(int32_t Width, int32_t Height) {
  if (BackBuffer.Width != Width || BackBuffer.Height != Height) InitBackBuffer(Width, Height);
}

void SetUpCamera(FuzzedDataProvider& Input) {
  const TVect Eye = Vector(Input), Centre = Vector(Input), Up = Vector(Input);
  const TVect Shift = Vector(Input);
  LoadIdentity(ModelView);
  LookAt(Eye.X, Eye.Y, Eye.Z, Centre.X, Centre.Y, Centre.Z, Up.X, Up.Y, Up.Z);
  Translate(Shift.X, Shift.Y, Shift.Z);

  // SetPerspective leaves a rejected projection as it was: start from the demo's each time, so
  // that an input renders the same whatever ran before it.
  SetPerspective(45.0f, float(FrameWidth) / float(FrameHeight), 1.0f, 1000.0f);
  const float FovY = Coordinate(Input), Aspect = Coordinate(Input);
  const float ZNear = Coordinate(Input), ZFar = Coordinate(Input);
  SetPerspective(FovY, Aspect, ZNear, ZFar);

  if (Input.ConsumeBool()) {
    Viewport = TViewport{0.0f, 0.0f, float(BackBuffer.Width), float(BackBuffer.Height)};
  } else {
    const float X = Coordinate(Input), Y = Coordinate(Input);
    const float W = Coordinate(Input), H = Coordinate(Input);
    Viewport = TViewport{X, Y, W, H};
  }
}

void AddTriangle(FuzzedDataProvider& Input) {
  const int32_t Texture = Input.ConsumeIntegralInRange<int32_t>(0, FuzzTextureCount - 1);
  const TVect Normal = MakeVect(0.0f, 0.0f, 1.0f);
  const TVect A = Vector(Input), B = Vector(Input), C = Vector(Input);
  const TVect Corners[6] = {A, B, C, Normal, Normal, Normal};
  float T[6];
  for (float& Value : T) Value = Coordinate(Input);
  AddPoly(Corners, Texture, MakeTexCoords(T[0], T[1], T[2], T[3], T[4], T[5]));
}

void CheckFrame(int32_t Triangles) {
  for (const TScanLine& Line : BackBuffer.ScanLines)
    if (Line.size() > size_t(Triangles)) Broken("more spans in a row than triangles");
  for (float Depth : BackBuffer.ZBuffer.Cells())
    if (!(Depth >= 0.0f)) Broken("a depth below 0 or NaN");
  if (PixelCount < 0 || int64_t(PixelCount) > int64_t(BackBuffer.Width) * BackBuffer.Height *
                                                   Triangles)
    Broken("PixelCount beyond every pixel once per triangle");
}

struct TFrame {
  int32_t Pixels = 0;
  std::vector<uint8_t> Colour;  // both planes
  std::vector<float> Depth;
};

void CheckScanFill(const char* Contract) {
  for (int32_t Fill : BackBuffer.ScanFill)
    if (Fill != 0) Broken(Contract);
}

// One frame from a black buffer: the stages of the frame loop but the present.
TFrame Render(int32_t Triangles, bool OneByOne) {
  std::memset(BackBuffer.Memory.get(), 0, size_t(BackBuffer.PlaneSize) * 2);
  ClearBackBuffer();
  if (OneByOne) {
    for (int32_t I = 0; I < Triangles; ++I) {
      DrawPoly(I);
      CheckScanFill("DrawPoly left ScanFill non-zero");
    }
  } else {
    SetUpPolys(0, Triangles);
    ScanEdges();
    CheckScanFill("ScanEdges left ScanFill non-zero");
  }
  RenderScanLines();
  CheckFrame(Triangles);
  const uint8_t* Colour = BackBuffer.Memory.get();
  return TFrame{PixelCount,
                std::vector<uint8_t>(Colour, Colour + size_t(BackBuffer.PlaneSize) * 2),
                BackBuffer.ZBuffer.Cells()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Ready = (MakeTextures(), SetRenderThreads(1), true);
  (void)Ready;
  FuzzedDataProvider Input(Data, Size);
  if (Input.ConsumeBool())
    UseBackBuffer(FrameWidth, FrameHeight);
  else
    UseBackBuffer(SmallWidth, SmallHeight);
  SetUpCamera(Input);

  ReleaseGeometry();
  const int32_t Triangles = Input.ConsumeIntegralInRange<int32_t>(1, MaxTriangles);
  for (int32_t I = 0; I < Triangles; ++I) AddTriangle(Input);

  // Starting and stopping render threads is the dearest part of a small input: each input
  // draws first with the count the last one ended with, then switches once.
  static int32_t Threads = 1;
  const TFrame First = Render(Triangles, true);
  Threads = Threads == 1 ? 3 : 1;
  SetRenderThreads(Threads);
  const TFrame Second = Render(Triangles, false);
  if (Second.Pixels != First.Pixels) Broken("PixelCount depends on the path or the threads");
  if (Second.Colour != First.Colour) Broken("colour planes depend on the path or the threads");
  // Compared as bits: a depth is never NaN (checked above), and -0 must not pass for +0.
  if (std::memcmp(Second.Depth.data(), First.Depth.data(), First.Depth.size() * 4) != 0)
    Broken("depth plane depends on the path or the threads");
  return 0;
}
