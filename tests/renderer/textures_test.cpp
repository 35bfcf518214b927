// The texture store: indices in load order, pixel-for-pixel 32-bit copies read through each
// texture's accessor, and failures that leave both arrays as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them
#include <jerror.h>

#include "platform/errors.h"
#include "platform/picture.h"
#include "renderer/textures.h"
#include "testkit/bitmaps.h"
#include "testkit/picture_files.h"

namespace {

using namespace Fixtures;
namespace fs = std::filesystem;

// 16 x 24: blocks of 8 x 8 in three rows, each block's colour unique, so that a flipped,
// mirrored or channel-swapped copy shows. Stored as RGB at quality 100, the solid blocks decode
// exactly.
const uint32_t BlockColours[3][2] = {
    {0xFF0000, 0x00FF00}, {0x0000FF, 0x123456}, {0xFFFFFF, 0x000000}};

TBytes BlocksJpeg() {
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 16; ++X) Pixels.push_back(BlockColours[Y / 8][X / 8]);
  return EncodeJpeg(16, 24, Pixels, TJpegColours::StoredRgb);
}

// 0x00RRGGBB as the toolkit's TColor, 0x00BBGGRR.
TColor AsTColor(uint32_t Pixel) {
  return ((Pixel & 0xFF) << 16) | (Pixel & 0xFF00) | ((Pixel >> 16) & 0xFF);
}

class TextureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseTextures();
    WriteFile(Folder / "blocks.jpg", BlocksJpeg());
  }
  void TearDown() override { ReleaseTextures(); }
  std::string File(const char* Name) const { return (Folder / Name).string(); }

  TTempFolder Temp{"orvane-textures"};
  const fs::path Folder = Temp.Path;
};

TEST_F(TextureStore, IndicesFollowLoadOrderFromZero) {
  EXPECT_EQ(LoadTexture(File("blocks.jpg")), 0);
  EXPECT_EQ(LoadTexture(std::string(ORVANE_ASSETS_DIR) + "/height.jpg"), 1);
  EXPECT_EQ(LoadTexture(File("blocks.jpg")), 2);
  ASSERT_EQ(Textures.size(), 3u);
  ASSERT_EQ(TexturePixels.size(), 3u);
  ASSERT_EQ(TextureTexels.size(), 3u);
  for (size_t I = 0; I < 3; ++I) EXPECT_EQ(TexturePixels[I]->Bitmap(), Textures[I].get());
}

// Each texture is the image at its own size in pf32bit, read back through its accessor as
// TColor; the fourth byte of each pixel is 0.
TEST_F(TextureStore, BitmapIsThePictureInThirtyTwoBits) {
  ASSERT_EQ(LoadTexture(File("blocks.jpg")), 0);
  const TBitmap& Bitmap = *Textures[0];
  EXPECT_EQ(Bitmap.Width(), 16);
  EXPECT_EQ(Bitmap.Height(), 24);
  EXPECT_EQ(Bitmap.PixelFormat(), pf32bit);
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 16; ++X)
      ASSERT_EQ(TexturePixels[0]->GetPixel(X, Y), AsTColor(BlockColours[Y / 8][X / 8]))
          << "texel (" << X << ", " << Y << ")";
  const uint8_t* Texel = Textures[0]->ScanLine(9) + 4 * 9;  // in the 0x123456 block
  EXPECT_EQ(std::vector<uint8_t>(Texel, Texel + 4), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0}));
}

// The shipped textures: each bitmap holds exactly what the picture loader decodes.
TEST_F(TextureStore, ShippedTexturesMatchTheirDecode) {
  for (const char* Name : {"wall.jpg", "height.jpg"}) {
    SCOPED_TRACE(Name);
    const std::string Path = std::string(ORVANE_ASSETS_DIR) + "/" + Name;
    TPicture Picture;
    Picture.LoadFromFile(Path);
    const int32_t Index = LoadTexture(Path);
    ASSERT_EQ(Textures[Index]->Width(), 256);
    ASSERT_EQ(Textures[Index]->Height(), 256);
    int Mismatches = 0;
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; ++X)
        Mismatches += TexturePixels[Index]->GetPixel(X, Y) !=
                      AsTColor(Picture.Graphic().Pixels[size_t(Y) * 256 + X]);
    EXPECT_EQ(Mismatches, 0);
  }
}

// Loading the same file twice gives two textures that share nothing.
TEST_F(TextureStore, SameFileTwiceGivesIndependentTextures) {
  ASSERT_EQ(LoadTexture(File("blocks.jpg")), 0);
  ASSERT_EQ(LoadTexture(File("blocks.jpg")), 1);
  EXPECT_NE(Textures[0].get(), Textures[1].get());
  TexturePixels[0]->SetPixel(0, 0, 0x00ABCDEF);
  EXPECT_EQ(TexturePixels[0]->GetPixel(0, 0), 0x00ABCDEFu);
  EXPECT_EQ(TexturePixels[1]->GetPixel(0, 0), AsTColor(BlockColours[0][0]));
}

// Every failure reaches the caller with its own message and adds nothing: the texture loaded
// before it keeps index 0 and its objects.
TEST_F(TextureStore, FailuresLeaveBothArraysAsTheyWere) {
  fs::create_directory(Folder / "dir.jpg");
  WriteFile(Folder / "empty.jpg", {});
  WriteFile(Folder / "random.jpg", TBytes(500, 0x13));
  WriteFile(Folder / "blocks.txt", BlocksJpeg());
  WriteFile(Folder / "row.jpg",
            EncodeJpeg(4, 1, {0x10, 0x20, 0x30, 0x40}, TJpegColours::StoredRgb));
  WriteFile(Folder / "huge.jpg", WithFrameSize(BlocksJpeg(), 65500, 65500));
  const struct {
    const char* Name;
    std::string Message;
  } Cases[] = {
      {"missing.jpg",
       "Cannot open file \"" + File("missing.jpg") + "\". No such file or directory"},
      {"dir.jpg", "Cannot open file \"" + File("dir.jpg") + "\". Is a directory"},
      {"empty.jpg", "JPEG error #" + std::to_string(JERR_INPUT_EMPTY)},
      {"random.jpg", "JPEG error #" + std::to_string(JERR_NO_SOI)},
      {"blocks.txt", "Unknown picture file extension (.txt)"},
      {"row.jpg", "Scan line index out of range"},
      {"huge.jpg",
       "Out of memory: a picture of 65500 x 65500 pixels exceeds the limit of 67108864 pixels"},
  };
  ASSERT_EQ(LoadTexture(File("blocks.jpg")), 0);
  TBitmap* const Bitmap = Textures[0].get();
  TQuickPixels* const Pixels = TexturePixels[0].get();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::string Message = "no error";
    try {
      LoadTexture(File(Case.Name));
    } catch (const Exception& Error) {
      Message = Error.what();
    }
    EXPECT_EQ(Message, Case.Message);
    ASSERT_EQ(Textures.size(), 1u);
    ASSERT_EQ(TexturePixels.size(), 1u);
    ASSERT_EQ(TextureTexels.size(), 1u);
    EXPECT_EQ(Textures[0].get(), Bitmap);
    EXPECT_EQ(TexturePixels[0].get(), Pixels);
  }
  EXPECT_EQ(LoadTexture(File("blocks.jpg")), 1);
}

}  // namespace

// Span filling reads texel words through the view made at load: the accessor's texels, as frame
// pixels (red high, no fourth byte), and the largest addresses. Only a 32-bit bitmap has texel
// words: a texture made in code in another format is refused and changes nothing.
TEST_F(TextureStore, TexelViewReadsTheAccessorsTexelsAndWantsThirtyTwoBits) {
  ASSERT_EQ(LoadTexture(File("blocks.jpg")), 0);
  const TTexels& View = TextureTexels[0];
  const TQuickPixels& Pixels = *TexturePixels[0];
  EXPECT_EQ(View.MaxX, uint32_t(Pixels.Width() - 1));
  EXPECT_EQ(View.MaxY, uint32_t(Pixels.Height() - 1));
  for (int Y = 0; Y < Pixels.Height(); Y += 3)
    for (int X = 0; X < Pixels.Width(); X += 5) {
      uint32_t Word;
      std::memcpy(&Word, View.Row0 + intptr_t(Y) * View.RowStep + 4 * X, 4);
      const uint32_t Colour = Pixels.GetPixel(X, Y);  // TColor: red low
      const uint32_t Pixel = ((Colour & 0xFF) << 16) | (Colour & 0xFF00) | ((Colour >> 16) & 0xFF);
      ASSERT_EQ(Word & 0x00FFFFFFu, Pixel) << X << ", " << Y;
    }

  auto Deep = MakeBitmap(pf24bit, 4, 4);
  std::string Message = "no error";
  try {
    AddTexture(std::move(Deep));
  } catch (const Exception& Error) {
    Message = Error.what();
  }
  EXPECT_EQ(Message, "A texture's bitmap must be 32-bit (pf32bit)");
  EXPECT_EQ(Textures.size(), 1u);
  EXPECT_EQ(TexturePixels.size(), 1u);
  EXPECT_EQ(TextureTexels.size(), 1u);
}
