// The page's copy of a frame into the canvas: bytes, row order and the copied rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/web/canvas_rows.h"

namespace {

// The canvas pixel at (X, Y), top row first, as bytes R, G, B, A.
std::vector<uint8_t> CanvasBytes(const std::vector<uint32_t>& Canvas, int Width, int X, int Y) {
  std::vector<uint8_t> Bytes(4);
  std::memcpy(Bytes.data(), &Canvas[size_t(Y) * Width + X], 4);
  return Bytes;
}

// An image dirty everywhere, as a first present or a canvas that lost its image sees it.
TDirtyColumns Everything(const std::vector<uint32_t>& Image, int Width, int Height) {
  return TDirtyColumns(NumberImage(Image.data(), Width, Height, nullptr), 0);
}

TEST(WebCanvas, PixelWordBecomesOpaqueRgbBytes) {
  // Bytes B, G, R, X of the blit; the fourth byte is ignored.
  const std::vector<uint32_t> Image = {0x7F102030u};
  std::vector<uint32_t> Canvas(1);
  CopyToCanvas(Everything(Image, 1, 1), 1, 1, Canvas.data());
  EXPECT_EQ(CanvasBytes(Canvas, 1, 0, 0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}));
}

TEST(WebCanvas, BottomRowOfTheImageIsTheCanvasLastRow) {
  constexpr int Width = 3, Height = 4;
  std::vector<uint32_t> Image(Width * Height);
  for (int I = 0; I < Width * Height; ++I) Image[I] = uint32_t(I);  // blue = index
  std::vector<uint32_t> Canvas(Width * Height, 0);
  CopyToCanvas(Everything(Image, Width, Height), Width, Height, Canvas.data());
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      EXPECT_EQ(CanvasBytes(Canvas, Width, X, Y)[2], (Height - 1 - Y) * Width + X)
          << "canvas (" << X << ", " << Y << ")";
}

TEST(WebCanvas, OnlyTheDirtyColumnsOfTheHeldAndTheNewImageChange) {
  constexpr int Width = 5, Height = 4;
  // The canvas holds a black image dirty nowhere; the next one is dirty in two runs.
  const std::vector<uint32_t> Black(Width * Height, 0);
  const std::vector<TColumnRange> Clean(Height);
  const uint64_t Held = NumberImage(Black.data(), Width, Height, Clean.data()).Number;
  const std::vector<uint32_t> White(Width * Height, 0x00FFFFFFu);
  std::vector<TColumnRange> Dirty(Height);
  Dirty[1] = {1, 2};  // image row 1: canvas row 2
  Dirty[2] = {3, 3};  // image row 2: canvas row 1
  std::vector<uint32_t> Canvas(Width * Height, 0);
  const TWindowRect Rect = CopyToCanvas(
      TDirtyColumns(NumberImage(White.data(), Width, Height, Dirty.data()), Held), Width, Height,
      Canvas.data());
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const bool Copied = (Y == 2 && X >= 1 && X <= 2) || (Y == 1 && X == 3);
      EXPECT_EQ(Canvas[Y * Width + X], Copied ? 0xFFFFFFFFu : 0u) << "(" << X << ", " << Y << ")";
    }
  EXPECT_EQ(Rect.Columns.Low, 1);
  EXPECT_EQ(Rect.Columns.High, 3);
  EXPECT_EQ(Rect.Rows.Low, 1);
  EXPECT_EQ(Rect.Rows.High, 2);
}

}  // namespace
