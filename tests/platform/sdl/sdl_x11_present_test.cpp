// The X11 shared-memory present against what the X server shows: run under a virtual X server
// (ctest starts one with xvfb-run); skipped where there is no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/sdl/x11_present.h"
#include "threads/bands.h"
// Last: Xlib's macros (None, Status...) clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int W = 16, H = 8;

struct X11PresentFixture : ::testing::Test {
  void SetUp() override {
    Connection = XOpenDisplay(nullptr);
    if (!Connection) GTEST_SKIP() << "no X display";
    Window = XCreateSimpleWindow(Connection, DefaultRootWindow(Connection), 0, 0, W, H, 0, 0, 0);
    XMapWindow(Connection, Window);
    XSync(Connection, False);
    Present = TX11Present::Open(Connection, Window, W, H);
    if (!Present) GTEST_SKIP() << "no MIT-SHM on this display";
  }
  void TearDown() override {
    Present.reset();
    if (Connection) XCloseDisplay(Connection);
  }
  // The window's pixels, bottom row first as the frames are, once the server is done.
  std::vector<uint32_t> Shown() {
    Present->Finish();
    XImage* Image = XGetImage(Connection, Window, 0, 0, W, H, AllPlanes, ZPixmap);
    std::vector<uint32_t> Words;
    for (int Y = H - 1; Y >= 0; --Y)
      for (int X = 0; X < W; ++X) Words.push_back(uint32_t(XGetPixel(Image, X, Y)) & 0xFFFFFF);
    XDestroyImage(Image);
    return Words;
  }
  Display* Connection = nullptr;
  ::Window Window = 0;
  std::unique_ptr<TX11Present> Present;
};

// Each image is black outside its dirty columns, which move from image to image; the blocks
// take turns, so the block being written holds the image before last, whose dirty columns must
// be blackened too. Every image must reach the window whole, on one render thread and on
// several.
TEST_F(X11PresentFixture, EveryImageShowsWholeWhateverTheBlockHeld) {
  for (int32_t Threads : {1, 2}) {
    SCOPED_TRACE(Threads);
    SetRenderThreads(Threads);
    std::vector<uint32_t> Image(W * H, 0x0F0F0F);
    Present->Put(NumberImage(Image.data(), W, H, nullptr));
    EXPECT_EQ(Shown(), Image) << "the first, dirty everywhere";
    // Per image: its dirty columns in every row (row Y shifted by Y % 3), and their value.
    struct TStep {
      int Low, High;
      uint32_t Value;
    } Steps[] = {{2, 5, 0x112233}, {8, 12, 0x445566}, {0, 3, 0x778899}, {2, 5, 0},
                 {14, 15, 0xAABBCC}, {0, 0, 0}, {6, 9, 0xDDEEFF}, {6, 9, 0x010101}};
    for (const TStep& Step : Steps) {
      std::vector<TColumnRange> Dirty(H);
      std::fill(Image.begin(), Image.end(), 0);
      for (int Y = 0; Y < H; ++Y) {
        Dirty[size_t(Y)] = TColumnRange{Step.Low + Y % 3, Step.High + Y % 3};
        for (int X = Step.Low + Y % 3; X <= std::min(Step.High + Y % 3, W - 1); ++X)
          Image[size_t(Y * W + X)] = Step.Value + uint32_t(X + Y);
      }
      Present->Put(NumberImage(Image.data(), W, H, Dirty.data()));
      EXPECT_EQ(Shown(), Image) << "columns " << Step.Low << ".." << Step.High;
    }
  }
  SetRenderThreads(2);
}

TEST_F(X11PresentFixture, FillAndRepaintShowTheirImage) {
  Present->Fill(0x00F0F0F0);
  EXPECT_EQ(Shown(), std::vector<uint32_t>(W * H, 0xF0F0F0));
  std::vector<uint32_t> Image(W * H);
  for (int I = 0; I < W * H; ++I) Image[size_t(I)] = uint32_t(I * 0x010203);
  Present->Put(NumberImage(Image.data(), W, H, nullptr));
  XClearWindow(Connection, Window);  // black: as if the window had been covered
  XSync(Connection, False);
  Present->Repaint();
  EXPECT_EQ(Shown(), Image);
}

TEST_F(X11PresentFixture, AWindowDestroyedElsewhereEndsPresentingWithoutAnError) {
  EXPECT_TRUE(Present->Alive());
  std::vector<uint32_t> Image(W * H, 0x123456);
  Present->Put(NumberImage(Image.data(), W, H, nullptr));
  XDestroyWindow(Connection, Window);
  XSync(Connection, False);
  // No X error ends us.
  for (int I = 0; I < 3; ++I) Present->Put(NumberImage(Image.data(), W, H, nullptr));
  Present->Finish();
  EXPECT_FALSE(Present->Alive());
  Window = 0;
}

}  // namespace
