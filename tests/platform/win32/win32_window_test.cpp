// The Windows backend in a real window: what the client area shows after whole and partial
// presents, after it was painted over, and how a close request ends the message loop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/win32_window.h"
#include "tests/windows/client_area.h"

namespace {

constexpr int Width = 800, Height = 600;
constexpr uint32_t Background = 0x00F0F0F0;  // clBtnFace, the same in either byte order

// A picture in which every pixel differs from its neighbours, so that a copy to the wrong place
// shows.
std::vector<uint32_t> Pattern(uint32_t Seed) {
  std::vector<uint32_t> Image(size_t(Width) * Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Image[size_t(Y) * Width + X] = ((X * 7u + Seed) & 0xFF) | ((Y * 5u & 0xFF) << 8) |
                                     (((X ^ Y) + Seed * 31u) & 0xFF) << 16;
  return Image;
}

// The image as the window shows it: row 0 of the image is the client area's bottom row.
std::vector<uint32_t> Shown(const std::vector<uint32_t>& Image) {
  std::vector<uint32_t> Top(Image.size());
  for (int Y = 0; Y < Height; ++Y)
    std::copy_n(&Image[size_t(Height - 1 - Y) * Width], Width, &Top[size_t(Y) * Width]);
  return Top;
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    System.CreateWindow(Width, Height, "orvane window test", Background);
    System.Show();
    Settle();
  }
  // Lets the window handle what is pending: showing, painting.
  void Settle() {
    for (int I = 0; I < 10; ++I) {
      System.ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Presents Image as the frame loop does, with its dirty columns when given.
  int Blit(const std::vector<uint32_t>& Image, const TColumnRange* Dirty = nullptr) {
    TBitmapInfo Info{};
    Info.bmiHeader.biSize = sizeof Info;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    return SetDIBitsToDevice(&System, 0, 0, Width, Height, 0, 0, 0, Height, Image.data(), &Info,
                             DIB_RGB_COLORS, Dirty);
  }
  // How many pixels of the client area differ from Expected (top row first).
  size_t Differing(const std::vector<uint32_t>& Expected) {
    const std::vector<uint32_t> Client = ReadClientArea(Width, Height);
    if (Client.size() != Expected.size()) return Expected.size();
    size_t Count = 0;
    for (size_t I = 0; I < Client.size(); ++I) Count += Client[I] != Expected[I];
    return Count;
  }

  TWin32WindowSystem System;
};

TEST_F(Win32Window, ShowsTheBackgroundThenEachPresentedFrame) {
  EXPECT_EQ(Differing(std::vector<uint32_t>(size_t(Width) * Height, Background)), 0u);
  const std::vector<uint32_t> Image = Pattern(1);
  EXPECT_EQ(Blit(Image), Height);
  EXPECT_EQ(Differing(Shown(Image)), 0u);
}

// Black but for columns 600 to 699 of rows 100 to 149, then black but for columns 650 to 749
// of rows 120 to 169: only the rectangle around both is copied. A pixel set outside it, against
// what the second image's dirty columns say, is not shown, which tells that copy from a whole one.
TEST_F(Win32Window, CopiesOnlyTheDirtyColumnsWhileTheWindowHoldsTheLastFrame) {
  auto Patch = [](uint32_t Seed, int Top, int Left, std::vector<TColumnRange>& Dirty) {
    const std::vector<uint32_t> Full = Pattern(Seed);
    std::vector<uint32_t> Image(Full.size(), 0);
    Dirty.assign(Height, TColumnRange());
    for (int Y = Top; Y < Top + 50; ++Y) {
      Dirty[Y] = TColumnRange{Left, Left + 99};
      std::copy_n(&Full[size_t(Y) * Width + Left], 100, &Image[size_t(Y) * Width + Left]);
    }
    return Image;
  };
  std::vector<TColumnRange> FirstDirty, NextDirty;
  const std::vector<uint32_t> First = Patch(2, 100, 600, FirstDirty);
  ASSERT_EQ(Blit(First, FirstDirty.data()), Height);  // the window holds nothing: whole
  ASSERT_EQ(Differing(Shown(First)), 0u);

  std::vector<uint32_t> Next = Patch(3, 120, 650, NextDirty);
  Next[10 * Width + 10] = 0x00FFFFFF;  // outside every dirty column
  ASSERT_EQ(Blit(Next, NextDirty.data()), Height);
  std::vector<uint32_t> Expected = Next;
  Expected[10 * Width + 10] = 0;
  EXPECT_EQ(Differing(Shown(Expected)), 0u);
}

// Whoever presents keeps the window's image number and copies only dirty columns while it holds;
// once the client area is painted over the window must say that it holds no image.
TEST_F(Win32Window, HoldsNoImageOnceTheClientAreaIsPaintedOver) {
  const std::vector<uint32_t> Image = Pattern(4);
  ASSERT_EQ(Blit(Image), Height);
  EXPECT_NE(System.Holds(), 0u);
  Settle();
  EXPECT_NE(System.Holds(), 0u);
  InvalidateClientArea();
  Settle();
  EXPECT_EQ(System.Holds(), 0u);
  EXPECT_EQ(Differing(std::vector<uint32_t>(size_t(Width) * Height, Background)), 0u);
}

TEST_F(Win32Window, ACloseRequestEndsTheMessageLoop) {
  EXPECT_TRUE(System.ProcessMessages());
  RequestClose();
  Settle();
  EXPECT_FALSE(System.ProcessMessages());
}

}  // namespace
