// make-fuzz-corpus DIR: writes the seed inputs of the fuzz targets into DIR/picture and
// DIR/raster. The pictures are tiny valid files of each layout the loader reads; the raster
// inputs are demo-like views of the panel scene. Output is deterministic. Inputs the fuzzer once
// found too slow or faulty are kept beside these seeds by hand (wide-row-claim.bmp).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/raster_input.h"
#include "testkit/picture_files.h"

namespace {

using namespace Fixtures;
namespace fs = std::filesystem;

// ---- pictures -----------------------------------------------------------------------------------

// A Size x Size image of four colours in quadrants, 0x00RRGGBB words, top row first.
std::vector<uint32_t> Quadrants(int Size) {
  const uint32_t Colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) Pixels.push_back(Colours[(2 * Y / Size) * 2 + 2 * X / Size]);
  return Pixels;
}

// Low quality, Huffman tables made for the image and one small image keep the tables, and so
// the file, short. The CMYK file has black ink 55 on every pixel, stored inverted as 200.
TBytes QuadrantsJpeg(int Size, TJpegColours Colours,
                     TJpegCoding Coding = TJpegCoding::OptimisedHuffman) {
  std::vector<uint32_t> Pixels = Quadrants(Size);
  if (Colours == TJpegColours::AdobeCmyk)
    for (uint32_t& Pixel : Pixels) Pixel |= 55u << 24;
  return EncodeJpeg(Size, Size, Pixels, Colours, Coding, 50);
}

// A gradient, so that a swapped row or channel shows.
std::vector<uint32_t> Gradient(int Width, int Height) {
  std::vector<uint32_t> Pixels;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Pixels.push_back(0x800000u | uint32_t(40 * Y) << 8 | 40u * X);
  return Pixels;
}

void WritePictures(const fs::path& Folder) {
  WriteFile(Folder / "baseline.jpg", QuadrantsJpeg(8, TJpegColours::Subsampled));
  WriteFile(Folder / "baseline-16.jpg", QuadrantsJpeg(16, TJpegColours::Subsampled));
  WriteFile(Folder / "progressive.jpg",
            QuadrantsJpeg(16, TJpegColours::Subsampled, TJpegCoding::Progressive));
  WriteFile(Folder / "gray.jpg", QuadrantsJpeg(8, TJpegColours::Gray));
  WriteFile(Folder / "cmyk.jpg", QuadrantsJpeg(8, TJpegColours::AdobeCmyk));
  WriteFile(Folder / "arithmetic.jpg",
            QuadrantsJpeg(8, TJpegColours::Subsampled, TJpegCoding::Arithmetic));
  WriteFile(Folder / "quadrants.png", EncodePng(8, 8, Quadrants(8)));
  WriteFile(Folder / "rgb24.bmp", EncodeBmp(3, 2, Gradient(3, 2), 24));
  WriteFile(Folder / "rgb32.bmp", EncodeBmp(2, 3, Gradient(2, 3), 32));
}

// ---- raster inputs ------------------------------------------------------------------------------

using namespace RasterInput;

// Values in the target's reading order, each big-endian; Bytes() reverses them into an input.
struct TRasterSeed {
  TBytes Forward;

  void Byte(uint8_t Value) { Forward.push_back(Value); }
  void Float(float Value) {
    Byte(Bits);
    const uint32_t Word = std::bit_cast<uint32_t>(Value);
    for (int Shift = 24; Shift >= 0; Shift -= 8) Byte(uint8_t(Word >> Shift));
  }
  void Vector(float X, float Y, float Z) {
    Float(X);
    Float(Y);
    Float(Z);
  }
  TBytes Bytes() const { return TBytes(Forward.rbegin(), Forward.rend()); }
};

struct TTriangle {
  int Texture;
  float Corners[9];
  float TexCoords[6];
};

// The demo's two triangles of the 5 x 5 panel at depth Z.
void AddPanel(std::vector<TTriangle>& Triangles, float Z) {
  Triangles.push_back({1, {0, 0, Z, 5, 0, Z, 5, 5, Z}, {0, 0, 1, 0, 1, 1}});
  Triangles.push_back({0, {0, 0, Z, 0, 5, Z, 5, 5, Z}, {0, 0, 0, 1, 1, 1}});
}

// The demo's view from Eye: LookAt the origin, the panels centred, its projection, the viewport
// over the whole buffer.
TBytes DemoView(bool Window, float EyeX, float EyeZ, const std::vector<TTriangle>& Triangles) {
  TRasterSeed Seed;
  Seed.Byte(Window ? 1 : 0);
  Seed.Vector(EyeX, 0, EyeZ);
  Seed.Vector(0, 0, 0);
  Seed.Vector(0, 1, 0);
  Seed.Vector(-2.5f, -2.5f, 0);
  Seed.Float(45.0f);
  Seed.Float(Window ? 800.0f / 600.0f : float(SmallWidth) / float(SmallHeight));
  Seed.Float(1.0f);
  Seed.Float(1000.0f);
  Seed.Byte(1);
  Seed.Byte(uint8_t(Triangles.size() - 1));
  for (const TTriangle& T : Triangles) {
    Seed.Byte(uint8_t(T.Texture));
    for (float C : T.Corners) Seed.Float(C);
    for (float C : T.TexCoords) Seed.Float(C);
  }
  return Seed.Bytes();
}

void WriteRasterInputs(const fs::path& Folder) {
  std::vector<TTriangle> NearAndFar;  // the panel nearer than the cut shows only its markers
  AddPanel(NearAndFar, -1);
  AddPanel(NearAndFar, -5);
  AddPanel(NearAndFar, -6);
  WriteFile(Folder / "demo-side-small", DemoView(false, 10, 0, NearAndFar));
  WriteFile(Folder / "demo-side-window", DemoView(true, 10, 0, NearAndFar));

  std::vector<TTriangle> Row;  // looking down the row: every panel hides part of the next
  for (float Z : {-5.0f, -6.0f, -7.0f, -8.0f}) AddPanel(Row, Z);
  WriteFile(Folder / "demo-front-window", DemoView(true, 0, 10, Row));
  WriteFile(Folder / "demo-diagonal-small", DemoView(false, 7.0710678f, 7.0710678f, Row));

  // One corner behind the eye, one texture coordinate far outside the texture.
  std::vector<TTriangle> Odd = {
      {0, {0, 0, -20, 5, 0, -20, 0, 5, 12}, {0, 0, 1, 0, 0, 1}},
      {1, {-40, -40, -30, 40, -40, -30, 0, 40, -30}, {-3, -3, 4, -3, 0.5f, 4}},
  };
  WriteFile(Folder / "behind-and-outside-small", DemoView(false, 0, 10, Odd));
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-corpus DIR\n");
    return 2;
  }
  const fs::path Root = Argv[1];
  fs::create_directories(Root / "picture");
  fs::create_directories(Root / "raster");
  WritePictures(Root / "picture");
  WriteRasterInputs(Root / "raster");
  return 0;
}
