#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/bitmap.h"
#include "renderer/backbuffer.h"
#include "renderer/spans.h"
#include "renderer/textures.h"
#include "testkit/bitmaps.h"

namespace {

constexpr uint32_t Green = 0x00008000;  // the colour of addresses outside the texture
constexpr int32_t Row = 1;

// Texel (x, y) of the test textures: red x, green y, blue 200, so a frame pixel names its texel.
uint32_t FrameWordOf(int32_t TX, int32_t TY) { return (uint32_t(TX) << 16) | (uint32_t(TY) << 8) | 200; }

struct SpanFixture : ::testing::Test {
  void SetUp() override {
    ReleaseTextures();
    InitBackBuffer(16, 4);
    ClearBackBuffer();
  }
  void TearDown() override {
    ReleaseBackBuffer();
    ReleaseTextures();
  }

  // Adds a Width x Height pf32bit texture whose texels name their own address.
  static int32_t AddTexture(int32_t Width, int32_t Height) {
    auto Bitmap = Fixtures::MakeBitmap(pf32bit, Width, Height);
    for (int32_t Y = 0; Y < Height; ++Y) {
      uint8_t* Line = Bitmap->ScanLine(Y);
      for (int32_t X = 0; X < Width; ++X) {
        const uint8_t Texel[4] = {200, uint8_t(Y), uint8_t(X), 0x5A};  // B, G, R, fourth byte
        std::memcpy(Line + 4 * X, Texel, 4);
      }
    }
    return ::AddTexture(std::move(Bitmap));
  }

  static TSpan Span(int32_t X1, int32_t X2, float Z1, float Z2, float U1, float U2, float V1 = 0,
                    float V2 = 0, int32_t Texture = 0) {
    return TSpan{.X1 = X1, .Z1 = Z1, .U1 = U1, .V1 = V1, .X2 = X2, .Z2 = Z2, .U2 = U2, .V2 = V2,
                 .Poly = 0, .Texture = Texture};
  }
  static void Add(const TSpan& S, int32_t Y = Row) { BackBuffer.ScanLines[Y].push_back(S); }

  static uint32_t Pixel(int32_t X, int32_t Y = Row) {
    uint32_t W;
    std::memcpy(&W, BackBuffer.Bits + Y * BackBuffer.Pitch + X * 4, 4);
    return W;
  }
  static std::vector<int32_t> DrawnColumns(int32_t Y = Row) {
    std::vector<int32_t> Columns;
    for (int32_t X = 0; X < BackBuffer.Width; ++X)
      if (BackBuffer.ZBuffer[Y][X] != 0.0f) Columns.push_back(X);
    return Columns;
  }
};

}  // namespace

TEST_F(SpanFixture, TexturesArePerspectiveCorrect) {
  AddTexture(8, 2);
  // w = 10 at column 0 and 20 at column 4, u from 0 to 1: the affine walk would read 0 2 4 5 7.
  Add(Span(0, 4, 0.1f, 0.05f, 0.0f, 0.05f));
  RenderScanLines();
  const int32_t Texels[] = {0, 1, 2, 4, 7};
  for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(Pixel(X), FrameWordOf(Texels[X], 0)) << X;
  EXPECT_EQ(PixelCount, 5);
}

TEST_F(SpanFixture, WalksFromTheFirstEndInEitherDirection) {
  AddTexture(8, 2);
  Add(Span(3, 3, 0.1f, 0.05f, 0.1f, 0.0f));  // one pixel, the first end's values (u = 1)
  Add(Span(9, 5, 0.1f, 0.1f, 0.1f, 0.0f), 2);  // downwards: column 9 takes u1
  RenderScanLines();
  EXPECT_EQ(DrawnColumns(), std::vector<int32_t>{3});
  EXPECT_EQ(BackBuffer.ZBuffer[Row][3], 0.1f);
  EXPECT_EQ(Pixel(3), FrameWordOf(7, 0));
  EXPECT_EQ(DrawnColumns(2), (std::vector<int32_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(Pixel(9, 2), FrameWordOf(7, 0));
  EXPECT_EQ(Pixel(5, 2), FrameWordOf(0, 0));
  EXPECT_EQ(PixelCount, 6);
}

TEST_F(SpanFixture, DepthTestIsStrictAndCountsOverdraw) {
  AddTexture(8, 2);
  Add(Span(0, 7, 0.1f, 0.1f, 0.0f, 0.0f));
  Add(Span(2, 5, 0.1f, 0.1f, 0.1f, 0.1f));      // same 1/w: the earlier pixels stay
  Add(Span(4, 9, 0.15f, 0.15f, 0.15f, 0.15f));  // nearer (u = 1): drawn over, counted again
  RenderScanLines();
  EXPECT_EQ(Pixel(3), FrameWordOf(0, 0));
  EXPECT_EQ(Pixel(4), FrameWordOf(7, 0));
  EXPECT_EQ(PixelCount, 8 + 6);
}

TEST_F(SpanFixture, NearCutNeedsBothEndsBeyondClipWFive) {
  AddTexture(8, 2);
  PutPixel(2, Row, 0x00FF0000);  // an edge marker of the span's triangle
  Add(Span(0, 7, 0.25f, 0.01f, 0.0f, 0.0f));
  Add(Span(0, 7, 0.01f, 0.2f, 0.0f, 0.0f), 2);  // the float nearest 0.2 lies above it
  Add(Span(0, 7, 0.01f, std::nextafter(0.2f, 0.0f), 0.0f, 0.0f), 3);
  RenderScanLines();
  EXPECT_TRUE(DrawnColumns().empty());
  EXPECT_EQ(Pixel(2), 0x00FF0000u);
  EXPECT_TRUE(DrawnColumns(2).empty());
  EXPECT_EQ(DrawnColumns(3).size(), 8u);
}

TEST_F(SpanFixture, SpanHiddenAtBothEndsIsSkippedWhole) {
  AddTexture(8, 2);
  SetDepth(2, Row, 0.15f);
  SetDepth(9, Row, 0.15f);
  Add(Span(2, 9, 0.09f, 0.1f, 0.0f, 0.0f));  // its middle would pass, its ends are hidden
  SetDepth(2, 2, 0.15f);
  Add(Span(2, 9, 0.11f, 0.1f, 0.0f, 0.0f), 2);  // end 1 within the 0.05 margin: walked
  RenderScanLines();
  EXPECT_EQ(DrawnColumns(), (std::vector<int32_t>{2, 9}));
  EXPECT_EQ(PixelCount, 7);  // row 2: columns 3 to 9
}

TEST_F(SpanFixture, CullsSpansBesideTheBufferAndWalksOffBufferColumns) {
  AddTexture(8, 2);
  Add(Span(-5, -1, 0.1f, 0.1f, 0, 0));
  Add(Span(16, 40, 0.1f, 0.1f, 0, 0));
  Add(Span(16 + 49, 16 - 100, 0.1f, 0.1f, 0, 0), 2);  // reaches across the buffer
  RenderScanLines();
  EXPECT_EQ(BackBuffer.ScanLines[Row][0].Poly, -1);
  EXPECT_EQ(BackBuffer.ScanLines[Row][1].Poly, -1);
  EXPECT_EQ(BackBuffer.ScanLines[2][0].Poly, 0);
  EXPECT_TRUE(DrawnColumns().empty());
  EXPECT_EQ(DrawnColumns(2).size(), 16u);
  EXPECT_EQ(PixelCount, 16);  // columns off the buffer are not pixels of the frame
}

TEST_F(SpanFixture, RunningValuesAdvanceThroughColumnsBeforeTheBuffer) {
  AddTexture(8, 2);
  Add(Span(-10, 5, 0.1f, 0.01f, 0.0f, 0.0f));
  RenderScanLines();
  const float DZ = static_cast<float>((0.01L - 0.1f) / 15);
  float Z = 0.1f;
  for (int I = 0; I < 10; ++I) Z = Z + DZ;
  EXPECT_EQ(BackBuffer.ZBuffer[Row][0], Z);
  EXPECT_EQ(PixelCount, 6);
}

TEST_F(SpanFixture, TexelAddressesRoundHalfToEvenWithoutWrapping) {
  struct Case {
    int32_t Width;
    float S;
    uint32_t Frame;
  } Cases[] = {
      {256, 1.0f, FrameWordOf(255, 0)},
      {256, 1.002f, Green},  // 255.51 rounds to 256
      {256, -0.002f, Green},
      {256, -0.001f, FrameWordOf(0, 0)},
      {6, 0.5f, FrameWordOf(2, 0)},  // 2.5 goes to 2
      {8, 0.5f, FrameWordOf(4, 0)},  // 3.5 goes to 4
      {8, std::numeric_limits<float>::infinity(), Green},
      {8, std::numeric_limits<float>::quiet_NaN(), Green},
      {8, 1e30f, Green},
  };
  for (const Case& C : Cases) {
    ReleaseTextures();
    ClearBackBuffer();
    AddTexture(C.Width, 2);
    // 1/w = 1/8 exactly, so s = u / (1/w) is the case's value.
    Add(Span(3, 3, 0.125f, 0.125f, C.S * 0.125f, 0.0f));
    RenderScanLines();
    EXPECT_EQ(Pixel(3), C.Frame) << C.Width << " " << C.S;
  }
}

TEST_F(SpanFixture, TinyDepthGivesTheOutsideColourNotAFault) {
  AddTexture(8, 2);
  const float Tiny = std::numeric_limits<float>::denorm_min();  // 1/z overflows to infinity
  Add(Span(1, 1, Tiny, Tiny, 0.5f, 0.0f, 0.5f, 0.0f));
  RenderScanLines();
  EXPECT_EQ(Pixel(1), Green);
  EXPECT_EQ(PixelCount, 1);
}

TEST_F(SpanFixture, TexelColourBecomesTheFramePixel) {
  AddTexture(8, 2);
  uint8_t* Texel = Textures[0]->ScanLine(1) + 4 * 5;
  const uint8_t BGRX[4] = {30, 20, 10, 0xEE};
  std::memcpy(Texel, BGRX, 4);
  Add(Span(0, 0, 0.125f, 0.125f, 5.0f / 7 * 0.125f, 0, 0.125f, 0));
  RenderScanLines();
  EXPECT_EQ(Pixel(0), 0x000A141Eu);  // red 10, green 20, blue 30; the fourth byte dropped
}

TEST_F(SpanFixture, NoPixelWithZeroOrNegativeDepthInsideTheBuffer) {
  AddTexture(8, 2);
  Add(Span(0, 15, 0.0f, -0.1f, 0.5f, 0.5f));
  RenderScanLines();
  EXPECT_TRUE(DrawnColumns().empty());
  EXPECT_EQ(PixelCount, 0);
}
