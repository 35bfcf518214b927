// The orbit of `orvane-render --bench` drawn by OpenGL through OSMesa (llvmpipe on Mesa), for a
// comparison in frames per second on the same machine: the same 100 triangles, the same two
// textures, the same projection and camera at the same ticks. OpenGL runs in its best mode for
// this scene: the triangles batched by texture into one draw each from arrays built once,
// nearest texels, a depth test, and every frame read back into memory, as the renderer leaves
// its frames there. OpenGL clips at the near plane where the renderer drops triangles, and it
// draws no edge markers: the pictures are alike, not equal, and the work comparable.
//
// llvmpipe's threads come from LP_NUM_THREADS; unset, this program sets it to 2 (the renderer's
// best on a 2-core machine), so that both sides use the same cores.
//
// Usage, from the directory holding the textures: orvane-gl-orbit [--frames N]
#define GL_GLEXT_PROTOTYPES
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frame.h"
#include "renderer/geometry.h"
#include "renderer/textures.h"
#include "renderer/transform.h"

namespace {

constexpr int32_t OrbitMs = 62832;  // one turn of the camera, as orvane-render --bench

// The drawn triangles of one texture as arrays of corners: positions and texture coordinates.
struct TBatch {
  GLuint Texture = 0;
  std::vector<float> Positions;  // x, y, z per corner
  std::vector<float> TexCoords;  // u, v per corner
};

// Uploads texture Index of the texture store: 32-bit rows, blue first, top row first.
GLuint UploadTexture(size_t Index) {
  TBitmap& Bitmap = *Textures[Index];
  std::vector<uint8_t> Texels;
  for (int Row = 0; Row < Bitmap.Height(); ++Row) {
    const uint8_t* Line = Bitmap.ScanLine(Row);
    Texels.insert(Texels.end(), Line, Line + size_t(Bitmap.Width()) * 4);
  }
  GLuint Name;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Bitmap.Width(), Bitmap.Height(), 0, GL_BGRA,
               GL_UNSIGNED_BYTE, Texels.data());
  return Name;
}

std::vector<TBatch> BatchByTexture() {
  std::vector<TBatch> Batches(Textures.size());
  for (size_t I = 0; I < Batches.size(); ++I) Batches[I].Texture = UploadTexture(I);
  for (int32_t P = 0; P < PolygonsDrawn; ++P) {
    const TPoly& Poly = Polys[size_t(P)];
    TBatch& Batch = Batches.at(size_t(Poly.Texture));
    const TTexCoords& T = Poly.TexCoords;
    const float Us[3] = {T.U1, T.U2, T.U3}, Vs[3] = {T.V1, T.V2, T.V3};
    for (int K = 0; K < 3; ++K) {
      const TVect& V = Vertices[size_t(Poly.VertexIndex[K])];
      Batch.Positions.insert(Batch.Positions.end(), {V.X, V.Y, V.Z});
      Batch.TexCoords.insert(Batch.TexCoords.end(), {Us[K], Vs[K]});
    }
  }
  return Batches;
}

// The camera of the frame at Tick, from the renderer's own transform state.
void LoadView(uint32_t Tick) {
  LoadIdentity(ModelView);
  const TVect Eye = CameraPosition(int32_t(Tick));
  LookAt(Eye.X, Eye.Y, Eye.Z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  Translate(-2.5f, -2.5f, 0.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(Projection.M);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(ModelView.M);
}

void DrawFrame(const std::vector<TBatch>& Batches, uint32_t* ReadBack) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const TBatch& Batch : Batches) {
    if (Batch.Positions.empty()) continue;
    glBindTexture(GL_TEXTURE_2D, Batch.Texture);
    glVertexPointer(3, GL_FLOAT, 0, Batch.Positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, Batch.TexCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(Batch.Positions.size() / 3));
  }
  glReadPixels(0, 0, FrameWidth, FrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, ReadBack);
}

int32_t FramesOption(int Argc, char** Argv) {
  if (Argc == 1) return 720;
  if (Argc == 3 && std::strcmp(Argv[1], "--frames") == 0) {
    const int32_t Frames = std::atoi(Argv[2]);
    if (Frames > 0) return Frames;
  }
  throw std::runtime_error("usage: orvane-gl-orbit [--frames N] (N > 0)");
}

void Run(int32_t Frames) {
  setenv("LP_NUM_THREADS", "2", 0);
  StartRenderer();  // the textures, the scene and the projection, as the renderer has them
  std::vector<uint32_t> Colour(size_t(FrameWidth) * FrameHeight), ReadBack(Colour.size());
  OSMesaContext Context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
  if (!Context) throw std::runtime_error("OSMesa cannot create a context");
  if (!OSMesaMakeCurrent(Context, Colour.data(), GL_UNSIGNED_BYTE, FrameWidth, FrameHeight))
    throw std::runtime_error("OSMesa cannot draw into an 800 x 600 frame");
  glViewport(0, 0, FrameWidth, FrameHeight);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  const std::vector<TBatch> Batches = BatchByTexture();

  using Clock = std::chrono::steady_clock;
  std::vector<double> FrameMs;
  for (int32_t I = 0; I < Frames; ++I) {
    const Clock::time_point Start = Clock::now();
    LoadView(uint32_t(int64_t(I) * OrbitMs / Frames));
    DrawFrame(Batches, ReadBack.data());
    FrameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
  }
  double Total = 0;
  for (double Ms : FrameMs) Total += Ms;
  std::sort(FrameMs.begin(), FrameMs.end());
  std::printf("gl_renderer=%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("lp_num_threads=%s\n", std::getenv("LP_NUM_THREADS"));
  std::printf("frames=%d\n", Frames);
  std::printf("fps=%.1f\n", Frames * 1000.0 / Total);
  std::printf("frame_median_ms=%.4f\n", FrameMs[FrameMs.size() / 2]);
  OSMesaDestroyContext(Context);
  ReleaseRenderer();
}

}  // namespace

int main(int Argc, char** Argv) {
  try {
    Run(FramesOption(Argc, Argv));
    return 0;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "orvane-gl-orbit: %s\n", Error.what());
    return 1;
  }
}
