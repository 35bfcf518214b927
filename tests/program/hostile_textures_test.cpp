// Hostile files through the texture store, the way the demo meets them: each one either fails
// with its exact message and leaves both arrays as they were, or becomes a texture that holds
// exactly what the picture loader decodes. (Missing files, folders, empty and random files,
// 65500 x 65500 headers and one-row images are in textures_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them
#include <jerror.h>
#include <png.h>

#include "platform/errors.h"
#include "platform/picture.h"
#include "renderer/textures.h"
#include "testkit/picture_files.h"

namespace {

using namespace Fixtures;
namespace fs = std::filesystem;

// ---- fixtures -----------------------------------------------------------------------------------

// 16 x 8: a left and a right block of 8 x 8, each one colour (0x00RRGGBB).
constexpr uint32_t Left = 0xFF00FF, Right = 0x00FF00;
constexpr int BlocksWidth = 16, BlocksHeight = 8;

uint32_t BlockColour(int X) { return X < 8 ? Left : Right; }

// Quality 100 and no colour transform: solid 8 x 8 blocks decode exactly. The CMYK file has
// black ink 127 on every pixel, stored inverted as 128, so it decodes to half the brightness.
TBytes BlocksJpeg(int Width, int Height, TJpegColours Colours,
                  TJpegCoding Coding = TJpegCoding::Huffman) {
  const uint32_t Black = Colours == TJpegColours::AdobeCmyk ? 127u << 24 : 0;
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Pixels.push_back(BlockColour(X) | Black);
  return EncodeJpeg(Width, Height, Pixels, Colours, Coding);
}

TBytes EncodePng() {
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < BlocksHeight; ++Y)
    for (int X = 0; X < BlocksWidth; ++X) Pixels.push_back(BlockColour(X));
  return Fixtures::EncodePng(BlocksWidth, BlocksHeight, Pixels);
}

// A 2 x 2 24-bit BI_RGB bitmap; what it holds does not matter, only its first bytes.
TBytes EncodeBmp() { return Fixtures::EncodeBmp(2, 2, std::vector<uint32_t>(4, 0x404040), 24); }

TBytes ReadFile(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(File), {});
}

// 0x00RRGGBB as the accessor returns it, TColor 0x00BBGGRR.
TColor AsTColor(uint32_t Pixel) {
  return ((Pixel & 0xFF) << 16) | (Pixel & 0xFF00) | ((Pixel >> 16) & 0xFF);
}

std::string JpegError(int Code) { return "JPEG error #" + std::to_string(Code); }

std::string OpenError(const fs::path& Path, const char* Reason) {
  return "Cannot open file \"" + Path.string() + "\". " + Reason;
}

// Loads Path and returns the message of the exception, or "" after a load.
std::string LoadMessage(const fs::path& Path) {
  try {
    LoadTexture(Path.string());
  } catch (const Exception& Error) {
    return Error.what();
  }
  return "";
}

class HostileTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseTextures();
    // A texture already in the store, whose index and objects every failure must leave alone.
    ASSERT_EQ(LoadTexture(std::string(ORVANE_ASSETS_DIR) + "/height.jpg"), 0);
  }
  void TearDown() override { ReleaseTextures(); }

  TTempFolder Temp{"orvane-hostile"};
  const fs::path Folder = Temp.Path;
};

// ---- the table ----------------------------------------------------------------------------------

struct TCase {
  const char* Label;
  std::string Name;
  TBytes Bytes;
  std::string Message;  // "" for a file that loads
  int Width = 0, Height = 0;
  uint32_t FirstTexel = 0;  // texel (0, 0) as 0x00RRGGBB; every texel is checked against a decode
  uint32_t LastTexel = 0;   // texel (Width - 1, Height - 1)
};

// Files cut short still load as long as the first scan has begun: libjpeg pads the missing
// data. The shipped wall texture's headers end well before 10% of the file, and its first
// block comes before every cut.
TEST_F(HostileTextures, EachFileGivesItsMessageOrTheTextureOfItsDecode) {
  const TBytes Wall = ReadFile(std::string(ORVANE_ASSETS_DIR) + "/wall.jpg");
  TPicture WallPicture;
  WallPicture.LoadFromFile(std::string(ORVANE_ASSETS_DIR) + "/wall.jpg");
  const uint32_t WallFirst = WallPicture.Graphic().Pixels.front();
  const uint32_t WallLast = WallPicture.Graphic().Pixels.back();
  const TBytes Blocks = BlocksJpeg(BlocksWidth, BlocksHeight, TJpegColours::StoredRgb);
  const std::string Foreign = "my wall f\xc3\xa4rbe \xe2\x86\x92 \xe5\xa3\x81.jpg";

  const TCase Cases[] = {
      {"cut at 10%", "cut10.jpg", Cut(Wall, 10), "", 256, 256, WallFirst, 0x808080},
      {"cut at 50%", "cut50.jpg", Cut(Wall, 50), "", 256, 256, WallFirst, 0x808080},
      {"cut at 99%", "cut99.jpg", Cut(Wall, 99), "", 256, 256, WallFirst, 0},
      {"corrupt Huffman table", "huffman.jpg", WithBogusHuffmanTable(Blocks),
       JpegError(JERR_BAD_HUFF_TABLE)},
      {"progressive", "progressive.jpg",
       BlocksJpeg(BlocksWidth, BlocksHeight, TJpegColours::StoredRgb, TJpegCoding::Progressive),
       "", 16, 8, Left, Right},
      {"Adobe CMYK, half black", "cmyk.jpg",
       BlocksJpeg(BlocksWidth, BlocksHeight, TJpegColours::AdobeCmyk), "", 16, 8, 0x800080,
       0x008000},
      {"1 x 1", "one.jpg", BlocksJpeg(1, 1, TJpegColours::StoredRgb),
       "Scan line index out of range"},
      {"PNG under a JPEG name", "png.jpg", EncodePng(), JpegError(JERR_NO_SOI)},
      {"BMP under a JPEG name", "bmp.jpg", EncodeBmp(), JpegError(JERR_NO_SOI)},
      {"upper-case extension", "WALL.JPG", Blocks, "", 16, 8, Left, Right},
      {"upper-case long extension", "Wall.JPEG", Blocks, "", 16, 8, Left, Right},
      {"spaces and non-ASCII characters", Foreign, Blocks, "", 16, 8, Left, Right},
  };
  TBitmap* const Held = Textures[0].get();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    const fs::path Path = Folder / Case.Name;
    WriteFile(Path, Case.Bytes);
    const size_t Before = Textures.size();
    EXPECT_EQ(LoadMessage(Path), Case.Message);
    ASSERT_EQ(Textures.size(), TexturePixels.size());
    ASSERT_EQ(Textures[0].get(), Held);
    if (!Case.Message.empty()) {
      EXPECT_EQ(Textures.size(), Before);
      continue;
    }
    ASSERT_EQ(Textures.size(), Before + 1);
    const TBitmap& Bitmap = *Textures.back();
    const TQuickPixels& Texels = *TexturePixels.back();
    ASSERT_EQ(Bitmap.Width(), Case.Width);
    ASSERT_EQ(Bitmap.Height(), Case.Height);
    EXPECT_EQ(Bitmap.PixelFormat(), pf32bit);
    EXPECT_EQ(Texels.GetPixel(0, 0), AsTColor(Case.FirstTexel));
    if (Case.LastTexel != 0) {
      EXPECT_EQ(Texels.GetPixel(Case.Width - 1, Case.Height - 1), AsTColor(Case.LastTexel));
    }
    TPicture Picture;
    Picture.LoadFromFile(Path.string());
    int Mismatches = 0;
    for (int Y = 0; Y < Case.Height; ++Y)
      for (int X = 0; X < Case.Width; ++X)
        Mismatches += Texels.GetPixel(X, Y) !=
                      AsTColor(Picture.Graphic().Pixels[size_t(Y) * Case.Width + X]);
    EXPECT_EQ(Mismatches, 0) << "texels that differ from the picture's decode";
  }
  // The whole file's last texel is not the padding gray that the early cuts end with.
  EXPECT_NE(WallLast, 0x808080u);
  // The name reaches the message byte for byte.
  const size_t Loaded = Textures.size();
  EXPECT_EQ(LoadMessage(Folder / ("missing " + Foreign)),
            OpenError(Folder / ("missing " + Foreign), "No such file or directory"));
  EXPECT_EQ(Textures.size(), Loaded);
  EXPECT_EQ(TexturePixels.size(), Loaded);
}

// ---- permissions --------------------------------------------------------------------------------

// As root the load runs as an unprivileged user, who cannot read what root always can. The
// report is the message and how many textures the store then holds.
std::string LoadWithoutPrivileges(const fs::path& Path) {
  return RunWithoutPrivileges([&] {
    const std::string Message = LoadMessage(Path);
    return Message + " | " + std::to_string(Textures.size()) + " " +
           std::to_string(TexturePixels.size());
  });
}

TEST_F(HostileTextures, UnreadableFileIsPermissionDeniedAndAddsNothing) {
  fs::permissions(Folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path Locked = Folder / "wall.jpg";
  WriteFile(Locked, BlocksJpeg(BlocksWidth, BlocksHeight, TJpegColours::StoredRgb));
  fs::permissions(Locked, fs::perms::none);
  const std::string Result = LoadWithoutPrivileges(Locked);
  if (Result == "no unprivileged user") GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(Result, OpenError(Locked, "Permission denied") + " | 1 1");
}

}  // namespace
