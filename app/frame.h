// Start-up of the renderer and the stages of one frame, shared by the window program, the
// headless tool, the tests and the benchmarks.
#pragma once
#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "renderer/transform.h"

constexpr int32_t FrameWidth = 800;
constexpr int32_t FrameHeight = 600;
constexpr int32_t FramesPerBatch = 20;
constexpr int32_t PolygonsDrawn = 100;  // the last panel of the scene is stored but not drawn

extern TBitmapInfo BitmapInfo;  // describes plane 0 to the blit: 800 x 600, 32 bits, bottom-up
extern TVect CameraPos;
extern int32_t SpareCount;  // shown at the end of the caption; nothing changes it

// The start-up steps, in order: BitmapInfo, viewport, projection, the textures "wall.jpg" and
// "height.jpg" from the current directory, the back buffer, the demo scene. Stops at the first
// error, which propagates.
void StartRenderer();
// Releases everything StartRenderer built.
void ReleaseRenderer();

void FillBitmapInfo();
// Appends the 102 triangles of the panel scene to the geometry store.
void BuildDemoScene();

// The camera on its orbit at Tick milliseconds: radius 10 around the origin in the plane Y = 0.
TVect CameraPosition(int32_t Tick);

// The stages of one frame, in order (TFrameStage, app/headless.h): SetUpView, the view;
// ClearBackBuffer (renderer/backbuffer.h); SetUpPolys(0, PolygonsDrawn) (renderer/setup.h) and
// ScanEdges (renderer/edges.h), the edges; RenderScanLines (renderer/spans.h), the spans;
// PresentFrame.
void SetUpView();           // LoadIdentity, the clock, the camera, LookAt, Translate
void PresentFrame(HDC DC);  // one blit of plane 0 with its dirty columns, then plane 0 zeroed
// Every stage but the present: SetUpView, then the rest in one pass over the bands (FramePass,
// renderer/frame_pass.h).
void RenderFrame();

// 20 frames in ElapsedMs milliseconds, rounded half to even; Previous when ElapsedMs is 0.
int32_t FramesPerSecond(uint32_t ElapsedMs, int32_t Previous);
std::string FrameCaption(int32_t Fps, int32_t Pixels, int32_t Spare);

extern const char* const StartCaption;
