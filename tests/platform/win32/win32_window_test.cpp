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
  System.Blit(Width, Height, Image.data(), nullptr);
  EXPECT_EQ(Differing(Shown(Image)), 0u);
}

// The changed columns of rows 100 to 149 are 600 to 699: only that rectangle is copied. A pixel
// changed outside it is not shown, which tells a partial copy from a whole one.
TEST_F(Win32Window, CopiesOnlyTheChangedColumnsWhileTheWindowShowsTheLastFrame) {
  std::vector<uint32_t> Image = Pattern(2);
  std::vector<TColumnRange> Changed(Height);
  System.Blit(Width, Height, Image.data(), nullptr);  // the first: whole
  ASSERT_EQ(Differing(Shown(Image)), 0u);

  const std::vector<uint32_t> Before = Image;
  const std::vector<uint32_t> Next = Pattern(3);
  for (int Y = 100; Y < 150; ++Y) {
    Changed[Y] = TColumnRange{600, 699};
    std::copy_n(&Next[size_t(Y) * Width + 600], 100, &Image[size_t(Y) * Width + 600]);
  }
  Image[10 * Width + 10] ^= 0x00FFFFFF;  // outside every changed range
  System.Blit(Width, Height, Image.data(), Changed.data());

  std::vector<uint32_t> Expected = Image;
  Expected[10 * Width + 10] = Before[10 * Width + 10];
  EXPECT_EQ(Differing(Shown(Expected)), 0u);
}

// Whoever blits keeps the window's image number and copies only what changed while it holds;
// once the client area is painted over the window must say that it lost the image.
TEST_F(Win32Window, LosesItsImageWhenTheClientAreaIsPaintedOver) {
  const std::vector<uint32_t> Image = Pattern(4);
  TBitmapInfo Info{};
  Info.bmiHeader.biSize = sizeof Info;
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  ASSERT_EQ(SetDIBitsToDevice(&System, 0, 0, Width, Height, 0, 0, 0, Height, Image.data(), &Info,
                              DIB_RGB_COLORS),
            Height);
  EXPECT_NE(System.Showing(), 0u);
  Settle();
  EXPECT_NE(System.Showing(), 0u);
  InvalidateClientArea();
  Settle();
  EXPECT_EQ(System.Showing(), 0u);
  EXPECT_EQ(Differing(std::vector<uint32_t>(size_t(Width) * Height, Background)), 0u);
}

TEST_F(Win32Window, ACloseRequestEndsTheMessageLoop) {
  EXPECT_TRUE(System.ProcessMessages());
  RequestClose();
  Settle();
  EXPECT_FALSE(System.ProcessMessages());
}

}  // namespace
