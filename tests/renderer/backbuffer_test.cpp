/*
 * Checks the one global BackBuffer through its free functions: pixel packing, sizing, writes with
 * clipping, depth reads and the clear. The fixture sizes it to 800 x 600 before a test and
 * releases it afterwards, so no pixels or depths carry over. Pixel tests read the raw memory,
 * where two planes lie end to end.
 */
#include "renderer/backbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct BackBufferFixture : ::testing::Test {
  void SetUp() override { InitBackBuffer(800, 600); }
  void TearDown() override { ReleaseBackBuffer(); }
  static uint32_t WordAt(size_t Offset) {
    uint32_t W;
    std::memcpy(&W, BackBuffer.Memory.get() + Offset, 4);
    return W;
  }
  // Copies both planes, so comparing two copies also catches a stray write far from the pixel a
  // test aimed at.
  static std::vector<uint8_t> Block() {
    return std::vector<uint8_t>(BackBuffer.Memory.get(),
                                BackBuffer.Memory.get() + 2 * BackBuffer.PlaneSize);
  }
};

}  // namespace

// Alpha lands in the top byte, then red, green and blue: 0x12, 0x34, 0x56, 0x78 pack to
// 0x78123456.
TEST(BackBuffer, PackedPixelWords) {
  EXPECT_EQ(RGBA(255, 0, 0, 0), 0x00FF0000u);
  EXPECT_EQ(RGBA(0x12, 0x34, 0x56, 0x78), 0x78123456u);
  EXPECT_EQ(RGBA(0, 128, 0, 0), 0x00008000u);
}

// At four bytes a pixel a row takes 800 x 4 = 3200 bytes and a plane 3200 x 600 = 1920000.
TEST_F(BackBufferFixture, SizesEveryPart) {
  EXPECT_EQ(BackBuffer.Width, 800);
  EXPECT_EQ(BackBuffer.Height, 600);
  EXPECT_EQ(BackBuffer.Pitch, 3200);
  EXPECT_EQ(BackBuffer.PlaneSize, 1920000);
  EXPECT_EQ(BackBuffer.Bits, BackBuffer.Memory.get());
  EXPECT_EQ(BackBuffer.ScanLines.size(), 600u);
  EXPECT_EQ(BackBuffer.ScanFill.size(), 600u);
  EXPECT_EQ(BackBuffer.ZBuffer.Cells().size(), 480000u);
  EXPECT_EQ(BackBuffer.IdBuffer.Cells().size(), 480000u);
}

TEST_F(BackBufferFixture, PutPixelWritesBothPlanesInsideOnly) {
  const std::vector<uint8_t> Blank = Block();
  for (auto [X, Y] : {std::pair{-1, 0}, {800, 0}, {0, -1}, {0, 600}}) PutPixel(X, Y, 0xFFFFFFFF);
  EXPECT_EQ(Block(), Blank);

  // The last pixel sits at 599 x 3200 + 799 x 4 = 1919996, and its twin one plane size further on.
  PutPixel(799, 599, 0x00ABCDEF);
  EXPECT_EQ(WordAt(1919996), 0x00ABCDEFu);
  EXPECT_EQ(WordAt(3839996), 0x00ABCDEFu);
  PutPixel(0, 0, 0x00123456);  // the bottom-left pixel of the window
  EXPECT_EQ(WordAt(0), 0x00123456u);
  EXPECT_EQ(WordAt(1920000), 0x00123456u);
}

TEST_F(BackBufferFixture, DepthReadsBackExactlyAndIsZeroOutside) {
  SetDepth(13, 17, 0.123456789f);
  EXPECT_EQ(GetDepth(13, 17), 0.123456789f);
  EXPECT_EQ(BackBuffer.ZBuffer[17][13], 0.123456789f);
  // An unchecked (800, 0) would land on the cell of (0, 1), so the whole buffer is compared.
  const std::vector<float> Before = BackBuffer.ZBuffer.Cells();
  for (auto [X, Y] : {std::pair{-1, 0}, {800, 0}, {0, -1}, {0, 600}}) {
    SetDepth(X, Y, 5.0f);
    EXPECT_EQ(GetDepth(X, Y), 0.0f);
  }
  EXPECT_EQ(BackBuffer.ZBuffer.Cells(), Before);
}

TEST_F(BackBufferFixture, ClearResetsThePerFrameStateAndKeepsThePixels) {
  PutPixel(10, 10, 0x00FF00FF);
  SetDepth(10, 10, 0.5f);
  BackBuffer.IdBuffer[3][4] = 77;
  BackBuffer.ScanLines[5].push_back(TSpan{});
  BackBuffer.ScanFill[5] = 2;
  BackBuffer.PolyCount = 9;
  BackBuffer.Texture = 4;
  const std::vector<uint8_t> Pixels = Block();

  ClearBackBuffer();
  for (const TScanLine& Line : BackBuffer.ScanLines) EXPECT_TRUE(Line.empty());
  for (int32_t Fill : BackBuffer.ScanFill) EXPECT_EQ(Fill, 0);
  for (float Z : BackBuffer.ZBuffer.Cells()) ASSERT_EQ(Z, 0.0f);
  for (int32_t Id : BackBuffer.IdBuffer.Cells()) ASSERT_EQ(Id, -1);
  EXPECT_EQ(BackBuffer.PolyCount, 0);
  EXPECT_EQ(BackBuffer.Texture, 4);
  EXPECT_EQ(Block(), Pixels);
}

TEST(BackBuffer, NothingLiesInTheBufferBeforeItIsSized) {
  ReleaseBackBuffer();
  PutPixel(0, 0, 1);
  SetDepth(0, 0, 1.0f);
  EXPECT_EQ(GetDepth(0, 0), 0.0f);
}
