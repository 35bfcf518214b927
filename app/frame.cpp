#include "app/frame.h"

#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "renderer/backbuffer.h"
#include "renderer/frame_pass.h"
#include "renderer/geometry.h"
#include "renderer/textures.h"
#include "renderer/wide_float.h"

TBitmapInfo BitmapInfo;
TVect CameraPos{};
int32_t SpareCount = 0;

const char* const StartCaption = "orvane Engine v0.2 Software rendering 100 polygons.";

void FillBitmapInfo() {
  std::memset(&BitmapInfo, 0, sizeof BitmapInfo);
  TBitmapInfoHeader& H = BitmapInfo.bmiHeader;
  H.biSize = sizeof BitmapInfo;  // 44: the header and its one colour entry
  H.biWidth = FrameWidth;
  H.biHeight = FrameHeight;  // positive: bottom-up, row 0 is the bottom row of the window
  H.biPlanes = 1;
  H.biBitCount = 32;
  H.biCompression = BI_RGB;
  H.biSizeImage = FrameWidth * FrameHeight * 4;
}

void StartRenderer() {
  FillBitmapInfo();
  Viewport = TViewport{0.0f, 0.0f, float(FrameWidth), float(FrameHeight)};
  SetPerspective(45.0f, float(FrameWidth) / float(FrameHeight), 1.0f, 1000.0f);
  LoadTexture("wall.jpg");
  LoadTexture("height.jpg");
  InitBackBuffer(FrameWidth, FrameHeight);
  BuildDemoScene();
  // A triangle adds at most one span to a row: the frame loop never allocates.
  ReserveSpans(PolygonsDrawn);
}

void ReleaseRenderer() {
  ReleaseGeometry();
  ReleaseBackBuffer();
  ReleaseTextures();
}

TVect CameraPosition(int32_t Tick) {
  const TWide A = TWide(Tick) / 10000;
  return MakeVect(static_cast<float>(10 * Cos(A)), 0.0f, static_cast<float>(10 * Sin(A)));
}

void SetUpView() {
  LoadIdentity(ModelView);
  CameraPos = CameraPosition(static_cast<int32_t>(GetTickCount()));
  LookAt(CameraPos.X, CameraPos.Y, CameraPos.Z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  // Centres the 5 x 5 panels on the Z axis, through the centre of the orbit.
  Translate(-2.5f, -2.5f, 0.0f);
}

void RenderFrame() {
  SetUpView();
  FramePass(0, PolygonsDrawn);
}

void PresentFrame(HDC DC) {
  SetDIBitsToDevice(DC, 0, 0, FrameWidth, FrameHeight, 0, 0, 0, FrameHeight,
                    BackBuffer.Memory.get(), &BitmapInfo, DIB_RGB_COLORS,
                    BackBuffer.Colour.Dirty());
  ZeroColourPlane();
}

int32_t FramesPerSecond(uint32_t ElapsedMs, int32_t Previous) {
  if (ElapsedMs == 0) return Previous;
  // The default rounding mode rounds halves to the even neighbour.
  return static_cast<int32_t>(std::nearbyint(double(FramesPerBatch) * 1000.0 / ElapsedMs));
}

std::string FrameCaption(int32_t Fps, int32_t Pixels, int32_t Spare) {
  return std::string(StartCaption) + " FPS=" + std::to_string(Fps) +
         " xcount=" + std::to_string(Pixels) + " " + std::to_string(Spare);
}
