// SDL's window surface: the present wherever the X11 shared-memory one is not used (Wayland, a
// remote display). SDL's offscreen driver gives a window whose surface can be read back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/sdl/sdl_window.h"
#include "threads/bands.h"

namespace {

constexpr int W = 6, H = 10;

// The window just made: SDL numbers its windows from 1, and the test has only this one.
SDL_Window* NewestWindow() {
  SDL_Window* Found = nullptr;
  for (Uint32 Id = 1; Id < 256; ++Id)
    if (SDL_Window* Window = SDL_GetWindowFromID(Id)) Found = Window;
  return Found;
}

// Row Y of the surface, top row first, as pixel words without their fourth byte.
std::vector<uint32_t> SurfaceRow(SDL_Surface* Surface, int Y) {
  std::vector<uint32_t> Words(size_t(Surface->w));
  std::memcpy(Words.data(), static_cast<uint8_t*>(Surface->pixels) + size_t(Y) * Surface->pitch,
              Words.size() * 4);
  for (uint32_t& Word : Words) Word &= 0xFFFFFF;
  return Words;
}

// An image of Rows rows whose every pixel differs, bottom row first.
std::vector<uint32_t> Numbered(int Rows) {
  std::vector<uint32_t> Image(size_t(W) * Rows);
  for (size_t I = 0; I < Image.size(); ++I) Image[I] = uint32_t(0x010203 * (I + 1)) & 0xFFFFFF;
  return Image;
}

// Window row Y shows image row Height - 1 - Y, whatever the threads and however much taller the
// image is than the window (its bottom rows are then clipped).
TEST(SdlSurfacePresent, BottomUpImagesArriveTopDownOnAnyNumberOfThreads) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const int32_t Before = RenderThreads();
  for (const int Threads : {1, 2, 3}) {
    SetRenderThreads(Threads);
    for (const int Height : {H, H + 3}) {
      SCOPED_TRACE(testing::Message() << Threads << " threads, image height " << Height);
      std::unique_ptr<TSdlWindowSystem> System;
      try {
        System = std::make_unique<TSdlWindowSystem>();
        System->CreateWindow(W, H, "surface", 0);
      } catch (const Exception& Error) {
        GTEST_SKIP() << "no offscreen SDL driver: " << Error.what();
      }
      System->Show();
      const std::vector<uint32_t> Image = Numbered(Height);
      const TImage Sent = NumberImage(Image.data(), W, Height, nullptr);
      EXPECT_TRUE(System->Present(TDirtyColumns(Sent, 0)));
      SDL_Surface* Surface = SDL_GetWindowSurface(NewestWindow());
      ASSERT_NE(Surface, nullptr);
      ASSERT_EQ(Surface->w, W);
      ASSERT_EQ(Surface->h, H);
      for (int Y = 0; Y < H; ++Y) {
        const auto Row = Image.begin() + ptrdiff_t(Height - 1 - Y) * W;
        EXPECT_EQ(SurfaceRow(Surface, Y), std::vector<uint32_t>(Row, Row + W)) << "row " << Y;
      }
    }
  }
  SetRenderThreads(Before);
}

}  // namespace
