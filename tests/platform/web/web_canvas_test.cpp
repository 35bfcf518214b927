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

TEST(WebCanvas, PixelWordBecomesOpaqueRgbBytes) {
  // Bytes B, G, R, X of the blit; the fourth byte is ignored.
  const std::vector<uint32_t> Image = {0x7F102030u};
  std::vector<uint32_t> Canvas(1);
  CopyToCanvas(Image.data(), 1, 1, BlitRect(nullptr, 1, 1, 1), Canvas.data());
  EXPECT_EQ(CanvasBytes(Canvas, 1, 0, 0), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}));
}

TEST(WebCanvas, BottomRowOfTheImageIsTheCanvasLastRow) {
  constexpr int Width = 3, Height = 4;
  std::vector<uint32_t> Image(Width * Height);
  for (int I = 0; I < Width * Height; ++I) Image[I] = uint32_t(I);  // blue = index
  std::vector<uint32_t> Canvas(Width * Height, 0);
  CopyToCanvas(Image.data(), Width, Height, BlitRect(nullptr, Width, Height, Height), Canvas.data());
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      EXPECT_EQ(CanvasBytes(Canvas, Width, X, Y)[2], (Height - 1 - Y) * Width + X)
          << "canvas (" << X << ", " << Y << ")";
}

TEST(WebCanvas, OnlyTheRectangleAroundTheCopiedColumnsChanges) {
  constexpr int Width = 5, Height = 4;
  const std::vector<uint32_t> Image(Width * Height, 0x00FFFFFFu);
  std::vector<TColumnRange> Columns(Height);
  Columns[1] = {1, 2};  // image row 1: canvas row 2
  Columns[2] = {3, 3};  // image row 2: canvas row 1
  std::vector<uint32_t> Canvas(Width * Height, 0);
  CopyToCanvas(Image.data(), Width, Height, BlitRect(Columns.data(), Width, Height, Height),
               Canvas.data());
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const bool Inside = Y >= 1 && Y <= 2 && X >= 1 && X <= 3;
      EXPECT_EQ(Canvas[Y * Width + X], Inside ? 0xFFFFFFFFu : 0u) << "(" << X << ", " << Y << ")";
    }
}

}  // namespace
