// The picture loader against small files made here with libjpeg, libpng and by hand: what
// each decodes to, and the exact error each bad file gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them
#include <jerror.h>
#include <png.h>

#include "platform/errors.h"
#include "platform/picture.h"
#include "testkit/picture_files.h"

namespace {

using namespace Fixtures;
namespace fs = std::filesystem;

// ---- fixtures ---------------------------------------------------------------------------------

// Four solid quadrants of Block x Block pixels: top-left, top-right, bottom-left, bottom-right.
// Distinct corners show a flipped, mirrored or channel-swapped decode.
TGraphic Quadrants(int Block, const uint32_t (&Colours)[4]) {
  TGraphic Image{2 * Block, 2 * Block, {}};
  for (int Y = 0; Y < Image.Height; ++Y)
    for (int X = 0; X < Image.Width; ++X)
      Image.Pixels.push_back(Colours[(Y / Block) * 2 + X / Block]);
  return Image;
}

TGraphic Solid(int Width, int Height, uint32_t Colour) {
  return {Width, Height, std::vector<uint32_t>(size_t(Width) * Height, Colour)};
}

// Deterministic texture-like noise, for files whose size matters more than their content.
TGraphic Noise(int Width, int Height) {
  TGraphic Image{Width, Height, {}};
  uint32_t State = 12345;
  for (int I = 0; I < Width * Height; ++I) {
    State = State * 1664525u + 1013904223u;
    Image.Pixels.push_back(State >> 8);
  }
  return Image;
}

TBytes EncodeJpeg(const TGraphic& Image, TJpegColours Colours,
                  TJpegCoding Coding = TJpegCoding::Huffman, int Quality = 100) {
  return Fixtures::EncodeJpeg(Image.Width, Image.Height, Image.Pixels, Colours, Coding, Quality);
}

TBytes EncodePng(const TGraphic& Image) {
  return Fixtures::EncodePng(Image.Width, Image.Height, Image.Pixels);
}

TBytes EncodeBmp(const TGraphic& Image, int BitCount) {
  return Fixtures::EncodeBmp(Image.Width, Image.Height, Image.Pixels, BitCount);
}

TBytes RandomBytes(size_t Count) {
  TBytes Bytes;
  uint32_t State = 99;
  for (size_t I = 0; I < Count; ++I) {
    State = State * 1103515245u + 12345u;
    Bytes.push_back(uint8_t(State >> 16));
  }
  Bytes[0] = 0x13;  // never FF: no accidental start-of-image marker
  return Bytes;
}

TGraphic LoadFile(const fs::path& Path) {
  TPicture Picture;
  Picture.LoadFromFile(Path.string());
  EXPECT_EQ(Picture.Width(), Picture.Graphic().Width);
  EXPECT_EQ(Picture.Height(), Picture.Graphic().Height);
  return Picture.Graphic();
}

// Runs Load and returns "<exception class>: <message>", or "loaded".
std::string LoadError(const std::function<void()>& Load) {
  try {
    Load();
  } catch (const EFOpenError& Error) {
    return std::string("EFOpenError: ") + Error.what();
  } catch (const EInvalidGraphic& Error) {
    return std::string("EInvalidGraphic: ") + Error.what();
  } catch (const EJPEG& Error) {
    return std::string("EJPEG: ") + Error.what();
  } catch (const EOutOfMemory& Error) {
    return std::string("EOutOfMemory: ") + Error.what();
  } catch (const std::exception& Error) {
    return std::string("other: ") + Error.what();
  }
  return "loaded";
}

std::string LoadError(const fs::path& Path) {
  return LoadError([&] { LoadFile(Path); });
}

std::string JpegError(int Code) { return "EJPEG: JPEG error #" + std::to_string(Code); }

// The detail line a failed JPEG load leaves for stderr; "" when Path loads or fails otherwise.
std::string JpegDetail(const fs::path& Path) {
  try {
    LoadFile(Path);
  } catch (const EJPEG& Error) {
    return Error.Detail;
  } catch (const std::exception&) {
  }
  return "";
}

int MaxChannelDifference(uint32_t A, uint32_t B) {
  int Worst = 0;
  for (int Shift : {0, 8, 16, 24}) {
    const int Difference = std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF));
    Worst = std::max(Worst, Difference);
  }
  return Worst;
}

// Every pixel within Tolerance of Expected in each channel, and the fourth byte zero.
void ExpectPixelsNear(const TGraphic& Actual, const TGraphic& Expected, int Tolerance) {
  ASSERT_EQ(Actual.Width, Expected.Width);
  ASSERT_EQ(Actual.Height, Expected.Height);
  ASSERT_EQ(Actual.Pixels.size(), size_t(Actual.Width) * Actual.Height);
  int Mismatches = 0;
  for (size_t I = 0; I < Actual.Pixels.size(); ++I) {
    const uint32_t Want = Expected.Pixels[I] & 0x00FFFFFF;
    if (MaxChannelDifference(Actual.Pixels[I], Want) <= Tolerance) continue;
    if (++Mismatches <= 3)
      ADD_FAILURE() << "pixel (" << I % Actual.Width << ", " << I / Actual.Width << ") is 0x"
                    << std::hex << Actual.Pixels[I] << ", expected 0x" << Want;
  }
  EXPECT_EQ(Mismatches, 0);
}

const uint32_t Corners[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
const uint32_t GrayCorners[4] = {0x000000, 0x404040, 0xA0A0A0, 0xFFFFFF};

// ---- decoding -----------------------------------------------------------------------------------

struct TDecodeCase {
  const char* Label;
  TGraphic Image;
  TJpegColours Colours;
  TJpegCoding Coding;
  int Tolerance;
};

// Solid 8 x 8 blocks at quality 100 survive quantisation untouched; only the YCbCr transform
// rounds, so files stored as RGB or gray must come back bit for bit.
TEST(PictureJpeg, DecodesEachLayoutAtFullSizeTopDown) {
  using enum TJpegColours;
  using enum TJpegCoding;
  const TDecodeCase Cases[] = {
      {"stored RGB", Quadrants(8, Corners), StoredRgb, Huffman, 0},
      {"gray", Quadrants(8, GrayCorners), Gray, Huffman, 0},
      {"progressive", Quadrants(8, Corners), StoredRgb, Progressive, 0},
      {"arithmetic", Quadrants(8, Corners), StoredRgb, Arithmetic, 0},
      {"YCbCr 4:4:4", Quadrants(8, Corners), FullChroma, Huffman, 2},
      // Smooth chroma upsampling blends colours across block edges, so only a solid image
      // comes back uniformly.
      {"YCbCr 4:2:0", Solid(32, 16, 0x123456), Subsampled, Huffman, 2},
      {"1 x 1", Solid(1, 1, 0x123456), StoredRgb, Huffman, 0},
      {"one row", Solid(5, 1, 0x654321), StoredRgb, Huffman, 0},
      {"one column", Solid(1, 7, 0xABCDEF), StoredRgb, Huffman, 0},
      {"odd size", Solid(13, 11, 0x202020), Subsampled, Huffman, 0},
  };
  TTempFolder Folder("orvane-picture");
  for (const TDecodeCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteFile(Folder.Path / "fixture.jpg", EncodeJpeg(Case.Image, Case.Colours, Case.Coding));
    ExpectPixelsNear(LoadFile(Folder.Path / "fixture.jpg"), Case.Image, Case.Tolerance);
  }
}

// Each channel is (1 - ink) x (1 - black); the top byte of these fixture pixels is the black
// ink, the rest 255 minus the C, M, Y inks. Files with an Adobe marker store inverted inks,
// files without one plain inks; YCCK comes back through libjpeg's colour transform, within
// its rounding.
TEST(PictureJpeg, ConvertsCmykWithBlackToRgb) {
  const uint32_t Inks[4] = {0x80FFFFFF, 0xFF000000, 0x00FF0000, 0x40336699};
  const uint32_t Colours[4] = {0x7F7F7F, 0x000000, 0xFF0000, 0x264C73};
  const struct {
    const char* Label;
    TJpegColours Colours;
    int Tolerance;
  } Cases[] = {
      {"Adobe CMYK", TJpegColours::AdobeCmyk, 0},
      {"Adobe YCCK", TJpegColours::AdobeYcck, 2},
      {"plain CMYK", TJpegColours::PlainCmyk, 0},
  };
  TTempFolder Folder("orvane-picture");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteFile(Folder.Path / "cmyk.jpg", EncodeJpeg(Quadrants(8, Inks), Case.Colours));
    ExpectPixelsNear(LoadFile(Folder.Path / "cmyk.jpg"), Quadrants(8, Colours), Case.Tolerance);
  }
}

// A file that ends early still loads as long as its first scan has begun: libjpeg pads the
// missing data, and the blocks it could not decode come out mid-gray, about as large a share of
// the image as was cut off (at 99% only the last block loses detail). Cut inside the headers,
// it fails.
TEST(PictureJpeg, TruncatedFileLoadsGrayPaddedOnceScanDataBegins) {
  const TBytes Whole =
      EncodeJpeg(Noise(128, 128), TJpegColours::Subsampled, TJpegCoding::Huffman, 90);
  const size_t ScanStart = FindMarker(Whole, 0xDA);
  ASSERT_GT(Whole.size() * 10 / 100, ScanStart) << "fixture too small: 10% falls in the headers";
  TTempFolder Folder("orvane-picture");
  const std::string Name = (Folder.Path / "cut.jpg").string();
  for (int Percent : {10, 50, 99}) {
    SCOPED_TRACE(Percent);
    WriteFile(Folder.Path / "cut.jpg", Cut(Whole, Percent));
    testing::internal::CaptureStderr();
    const TGraphic Image = LoadFile(Folder.Path / "cut.jpg");
    // The user hears of it once, with the file's name and libjpeg's words.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Name + ": Premature end of JPEG file\n");
    ASSERT_EQ(Image.Width, 128);
    ASSERT_EQ(Image.Height, 128);
    const long Gray = std::count(Image.Pixels.begin(), Image.Pixels.end(), 0x808080u);
    EXPECT_NEAR(100.0 * Gray / long(Image.Pixels.size()), 100 - Percent, 10);
    EXPECT_NE(Image.Pixels.front(), 0x808080u);
  }
  WriteFile(Folder.Path / "headers.jpg", TBytes(Whole.begin(), Whole.begin() + long(ScanStart)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadError(Folder.Path / "headers.jpg"), JpegError(JERR_SOF_NO_SOS));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the error alone tells of it
}

// Damaged data fails with libjpeg's own message code; formats other than JPEG under a JPEG
// name are damaged JPEG data too, since the extension alone picks the decoder. The message
// stays the toolkit's; the detail for stderr names the file and gives libjpeg's explanation.
TEST(PictureJpeg, DamagedDataGivesTheDecodersErrorNumber) {
  const TGraphic Image = Quadrants(8, Corners);
  const TBytes Valid = EncodeJpeg(Image, TJpegColours::StoredRgb);
  TBytes Random = RandomBytes(2000);
  Random[0] = 0x12;
  Random[1] = 0xAB;
  const struct {
    const char* Label;
    TBytes Bytes;
    int Code;
    const char* Explanation;
  } Cases[] = {
      {"empty file", {}, JERR_INPUT_EMPTY, "Empty input file"},
      {"random bytes", Random, JERR_NO_SOI, "Not a JPEG file: starts with 0x12 0xab"},
      {"bogus Huffman table", WithBogusHuffmanTable(Valid), JERR_BAD_HUFF_TABLE,
       "Bogus Huffman table definition"},
      {"PNG", EncodePng(Image), JERR_NO_SOI, "Not a JPEG file: starts with 0x89 0x50"},
      {"BMP", EncodeBmp(Image, 24), JERR_NO_SOI, "Not a JPEG file: starts with 0x42 0x4d"},
      {"width 0", WithFrameSize(Valid, 0, 16), JERR_EMPTY_IMAGE,
       "Empty JPEG image (DNL not supported)"},
  };
  TTempFolder Folder("orvane-picture");
  const std::string Name = (Folder.Path / "damaged.jpg").string();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteFile(Folder.Path / "damaged.jpg", Case.Bytes);
    EXPECT_EQ(LoadError(Folder.Path / "damaged.jpg"), JpegError(Case.Code));
    EXPECT_EQ(JpegDetail(Folder.Path / "damaged.jpg"), Name + ": " + Case.Explanation);
  }
}

// A header may claim up to 65500 x 65500 pixels; such a picture is refused from its header,
// before libjpeg or the loader allocate anything for it (a progressive file would make libjpeg
// allocate coefficients for the whole image).
TEST(PictureJpeg, RefusesPicturesAboveThePixelLimitFromTheHeader) {
  const TGraphic Image = Quadrants(8, Corners);
  const struct {
    const char* Label;
    TBytes Bytes;
    const char* Size;
  } Cases[] = {
      {"baseline", WithFrameSize(EncodeJpeg(Image, TJpegColours::StoredRgb), 65500, 65500),
       "65500 x 65500"},
      {"progressive",
       WithFrameSize(EncodeJpeg(Image, TJpegColours::StoredRgb, TJpegCoding::Progressive), 65500,
                     65500),
       "65500 x 65500"},
      {"one pixel row over", WithFrameSize(EncodeJpeg(Image, TJpegColours::StoredRgb), 8192, 8193),
       "8192 x 8193"},
  };
  TTempFolder Folder("orvane-picture");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    WriteFile(Folder.Path / "huge.jpg", Case.Bytes);
    EXPECT_EQ(LoadError(Folder.Path / "huge.jpg"),
              std::string("EOutOfMemory: Out of memory: a picture of ") + Case.Size +
                  " pixels exceeds the limit of 67108864 pixels");
  }
}

// ---- choosing the decoder -----------------------------------------------------------------------

// The extension is compared without regard to case; any other path characters are the file
// system's business.
TEST(PictureFileName, JpegExtensionsInAnyCaseLoad) {
  const TGraphic Image = Quadrants(8, Corners);
  TTempFolder Folder("orvane-picture");
  for (const char* Name : {"a.jpg", "b.JPG", "c.Jpeg", "d.jpeg", "e.JPEG",
                           "wall f\xc3\xa4rbe \xe2\x86\x92.jpg", "dots.in.name.jpg", ".jpg"}) {
    SCOPED_TRACE(Name);
    WriteFile(Folder.Path / Name, EncodeJpeg(Image, TJpegColours::StoredRgb));
    ExpectPixelsNear(LoadFile(Folder.Path / Name), Image, 0);
  }
}

// The extension is judged before the file is opened, and is quoted as written.
TEST(PictureFileName, UnknownExtensionIsRefusedBeforeOpening) {
  const struct {
    const char* Name;
    const char* Message;
  } Cases[] = {
      {"wall.txt", "Unknown picture file extension (.txt)"},
      {"wall.TXT", "Unknown picture file extension (.TXT)"},
      {"wall.jpg.gz", "Unknown picture file extension (.gz)"},
      {"wall.jpgx", "Unknown picture file extension (.jpgx)"},
      {"wall", "Unknown picture file extension (.)"},
      {"wall.", "Unknown picture file extension (.)"},
      {"folder.jpg/wall", "Unknown picture file extension (.)"},
  };
  TTempFolder Folder("orvane-picture");
  const TBytes Jpeg = EncodeJpeg(Quadrants(8, Corners), TJpegColours::StoredRgb);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::create_directories((Folder.Path / Case.Name).parent_path());
    WriteFile(Folder.Path / Case.Name, Jpeg);
    EXPECT_EQ(LoadError(Folder.Path / Case.Name), std::string("EInvalidGraphic: ") + Case.Message);
    EXPECT_EQ(LoadError("no-such-folder/" + std::string(Case.Name)),
              std::string("EInvalidGraphic: ") + Case.Message);
  }
}

// ---- opening the file ---------------------------------------------------------------------------

std::string OpenError(const fs::path& FullPath, const char* Reason) {
  return "EFOpenError: Cannot open file \"" + FullPath.string() + "\". " + Reason;
}

// The message names the file by its full path, relative names resolved against the current
// directory, with the system's reason.
TEST(PictureOpen, FilesThatCannotBeOpenedNameTheFullPathAndReason) {
  TTempFolder Folder("orvane-picture");
  fs::create_directory(Folder.Path / "wall.jpg");
  WriteFile(Folder.Path / "plain.jpg", {0xFF, 0xD8});
  fs::create_symlink("loop.jpg", Folder.Path / "loop.jpg");
  const fs::path Cwd = fs::current_path();
  const struct {
    std::string Name;
    fs::path FullPath;
    const char* Reason;
  } Cases[] = {
      {"missing-picture.jpg", Cwd / "missing-picture.jpg", "No such file or directory"},
      {"./sub/../missing-picture.jpg", Cwd / "missing-picture.jpg", "No such file or directory"},
      {(Folder.Path / "missing.jpg").string(), Folder.Path / "missing.jpg",
       "No such file or directory"},
      {(Folder.Path / "wall.jpg").string(), Folder.Path / "wall.jpg", "Is a directory"},
      {(Folder.Path / "plain.jpg/inner.jpg").string(), Folder.Path / "plain.jpg/inner.jpg",
       "Not a directory"},
      {(Folder.Path / "loop.jpg").string(), Folder.Path / "loop.jpg",
       "Too many levels of symbolic links"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(LoadError([&] { TPicture().LoadFromFile(Case.Name); }),
              OpenError(Case.FullPath, Case.Reason));
  }
}

// As root, the load runs as an unprivileged user, who cannot read what root always can.
std::string LoadErrorWithoutPrivileges(const fs::path& Path) {
  return RunWithoutPrivileges([&] { return LoadError(Path); });
}

TEST(PictureOpen, UnreadableFileIsReportedAsPermissionDenied) {
  TTempFolder Folder("orvane-picture");
  fs::permissions(Folder.Path,
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  WriteFile(Folder.Path / "locked.jpg", EncodeJpeg(Quadrants(8, Corners), TJpegColours::StoredRgb));
  fs::permissions(Folder.Path / "locked.jpg", fs::perms::none);
  const std::string Result = LoadErrorWithoutPrivileges(Folder.Path / "locked.jpg");
  if (Result == "no unprivileged user") GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(Result, OpenError(Folder.Path / "locked.jpg", "Permission denied"));
}

// ---- other formats and the picture object -------------------------------------------------------

TEST(PictureOtherFormats, PngAndUncompressedBmpDecodeExactly) {
  const TGraphic Image = Quadrants(3, Corners);  // 6 x 6: 24-bit rows need padding
  TTempFolder Folder("orvane-picture");
  WriteFile(Folder.Path / "a.png", EncodePng(Image));
  WriteFile(Folder.Path / "b.BMP", EncodeBmp(Image, 24));
  WriteFile(Folder.Path / "c.bmp", EncodeBmp(Image, 32));
  for (const char* Name : {"a.png", "b.BMP", "c.bmp"}) {
    SCOPED_TRACE(Name);
    ExpectPixelsNear(LoadFile(Folder.Path / Name), Image, 0);
  }
}

TEST(PictureOtherFormats, DamagedPngAndBmpAreInvalidGraphics) {
  const TGraphic Image = Quadrants(4, Corners);
  TBytes EightBit = EncodeBmp(Image, 24);
  EightBit[28] = 8;
  TBytes Tall = EncodeBmp(Image, 24);  // 2^22 more rows claimed than stored
  Tall[24] = 0x40;
  TBytes Wide = EncodeBmp(Image, 24);  // one row of 2^26 - 2^16 pixels: a 200 MB row buffer
  Wide[20] = 0xFF, Wide[21] = 0x03, Wide[22] = 1;
  TBytes Jpeg = EncodeJpeg(Image, TJpegColours::StoredRgb);
  const struct {
    const char* Name;
    TBytes Bytes;
    const char* Message;
  } Cases[] = {
      {"cut.png", Cut(EncodePng(Image), 60), "EInvalidGraphic: PNG error: "},
      {"jpeg.png", Jpeg, "EInvalidGraphic: PNG error: "},
      {"empty.png", {}, "EInvalidGraphic: PNG error: "},
      {"cut.bmp", Cut(EncodeBmp(Image, 24), 90), "EInvalidGraphic: Bitmap image is not valid"},
      {"jpeg.bmp", Jpeg, "EInvalidGraphic: Bitmap image is not valid"},
      {"empty.bmp", {}, "EInvalidGraphic: Bitmap image is not valid"},
      {"tall.bmp", Tall, "EInvalidGraphic: Bitmap image is not valid"},
      {"wide.bmp", Wide, "EInvalidGraphic: Bitmap image is not valid"},
      {"8bit.bmp", EightBit,
       "EInvalidGraphic: Unsupported bitmap: 8 bits per pixel, compression 0"},
  };
  TTempFolder Folder("orvane-picture");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Folder.Path / Case.Name, Case.Bytes);
    EXPECT_EQ(LoadError(Folder.Path / Case.Name).rfind(Case.Message, 0), 0u)
        << LoadError(Folder.Path / Case.Name);
  }
}

// A failed load leaves the picture holding what it held before.
TEST(PicturePicture, FailedLoadKeepsThePreviousImage) {
  TTempFolder Folder("orvane-picture");
  WriteFile(Folder.Path / "good.jpg", EncodeJpeg(Solid(3, 2, 0x123456), TJpegColours::StoredRgb));
  WriteFile(Folder.Path / "bad.jpg", RandomBytes(100));
  TPicture Picture;
  Picture.LoadFromFile((Folder.Path / "good.jpg").string());
  for (const char* Name : {"bad.jpg", "missing.jpg", "good.txt"}) {
    SCOPED_TRACE(Name);
    EXPECT_ANY_THROW(Picture.LoadFromFile((Folder.Path / Name).string()));
    EXPECT_EQ(Picture.Width(), 3);
    EXPECT_EQ(Picture.Height(), 2);
    EXPECT_EQ(Picture.Graphic().Pixels, std::vector<uint32_t>(6, 0x123456));
  }
}

}  // namespace
