// make-fuzz-corpus DIR: writes the seed inputs of the fuzz targets into DIR/picture and
// DIR/raster. The pictures are tiny valid files of each layout the loader reads; the raster
// inputs are demo-like views of the panel scene. Output is deterministic.
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them

#include "fuzz/raster_input.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;

void WriteFile(const fs::path& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// ---- pictures -----------------------------------------------------------------------------------

// An 8 x 8 image of four colours, R G B samples, top row first.
TBytes Quadrants(int Size) {
  const uint8_t Colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0x12, 0x34, 0x56}};
  TBytes Samples;
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      const uint8_t* C = Colours[(2 * Y / Size) * 2 + 2 * X / Size];
      Samples.insert(Samples.end(), C, C + 3);
    }
  return Samples;
}

enum class TJpegKind { Baseline, Progressive, Gray, Cmyk, Arithmetic };

// Low quality and one small image keep the tables, and so the file, short.
TBytes EncodeJpeg(TJpegKind Kind, int Size) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Length = 0;
  jpeg_mem_dest(&Info, &Buffer, &Length);
  Info.image_width = JDIMENSION(Size);
  Info.image_height = JDIMENSION(Size);
  Info.input_components = Kind == TJpegKind::Gray ? 1 : Kind == TJpegKind::Cmyk ? 4 : 3;
  Info.in_color_space = Kind == TJpegKind::Gray ? JCS_GRAYSCALE
                        : Kind == TJpegKind::Cmyk ? JCS_CMYK
                                                  : JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 50, TRUE);
  if (Kind == TJpegKind::Progressive) jpeg_simple_progression(&Info);
  Info.arith_code = Kind == TJpegKind::Arithmetic;
  Info.optimize_coding = !Info.arith_code;  // optimised Huffman tables: no arithmetic coding
  jpeg_start_compress(&Info, TRUE);
  const TBytes Rgb = Quadrants(Size);
  TBytes Row(size_t(Size) * Info.input_components);
  while (Info.next_scanline < Info.image_height) {
    for (int X = 0; X < Size; ++X) {
      const uint8_t* P = &Rgb[(Info.next_scanline * size_t(Size) + X) * 3];
      uint8_t* T = &Row[size_t(X) * Info.input_components];
      if (Kind == TJpegKind::Gray) T[0] = P[0];
      else std::copy(P, P + 3, T);
      if (Kind == TJpegKind::Cmyk) T[3] = 200;
    }
    JSAMPROW Line = Row.data();
    jpeg_write_scanlines(&Info, &Line, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  TBytes Bytes(Buffer, Buffer + Length);
  free(Buffer);
  return Bytes;
}

TBytes EncodePng(int Size) {
  const TBytes Rgb = Quadrants(Size);
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(Size);
  Image.height = png_uint_32(Size);
  Image.format = PNG_FORMAT_RGB;
  png_alloc_size_t Length = 0;
  png_image_write_to_memory(&Image, nullptr, &Length, 0, Rgb.data(), 0, nullptr);
  TBytes Bytes(Length);
  png_image_write_to_memory(&Image, Bytes.data(), &Length, 0, Rgb.data(), 0, nullptr);
  Bytes.resize(Length);
  return Bytes;
}

void AppendLittleEndian(TBytes& Bytes, uint32_t Value, int Count) {
  for (int I = 0; I < Count; ++I) Bytes.push_back(uint8_t(Value >> (8 * I)));
}

// 24 bits bottom-up (rows padded to four bytes) or 32 bits top-down.
TBytes EncodeBmp(int Width, int Height, int BitCount) {
  const uint32_t Stride = (uint32_t(Width) * BitCount / 8 + 3) & ~3u;
  TBytes Bytes = {'B', 'M'};
  AppendLittleEndian(Bytes, 54 + Stride * uint32_t(Height), 4);
  AppendLittleEndian(Bytes, 0, 4);
  AppendLittleEndian(Bytes, 54, 4);
  AppendLittleEndian(Bytes, 40, 4);
  AppendLittleEndian(Bytes, uint32_t(Width), 4);
  AppendLittleEndian(Bytes, uint32_t(BitCount == 32 ? -Height : Height), 4);
  AppendLittleEndian(Bytes, 1, 2);
  AppendLittleEndian(Bytes, uint32_t(BitCount), 2);
  for (int Field = 0; Field < 6; ++Field) AppendLittleEndian(Bytes, 0, 4);
  for (int Y = 0; Y < Height; ++Y) {
    const size_t RowStart = Bytes.size();
    for (int X = 0; X < Width; ++X) {
      Bytes.insert(Bytes.end(), {uint8_t(40 * X), uint8_t(40 * Y), 0x80});
      if (BitCount == 32) Bytes.push_back(0);
    }
    Bytes.resize(RowStart + Stride, 0);
  }
  return Bytes;
}

void WritePictures(const fs::path& Folder) {
  WriteFile(Folder / "baseline.jpg", EncodeJpeg(TJpegKind::Baseline, 8));
  WriteFile(Folder / "baseline-16.jpg", EncodeJpeg(TJpegKind::Baseline, 16));
  WriteFile(Folder / "progressive.jpg", EncodeJpeg(TJpegKind::Progressive, 16));
  WriteFile(Folder / "gray.jpg", EncodeJpeg(TJpegKind::Gray, 8));
  WriteFile(Folder / "cmyk.jpg", EncodeJpeg(TJpegKind::Cmyk, 8));
  WriteFile(Folder / "arithmetic.jpg", EncodeJpeg(TJpegKind::Arithmetic, 8));
  WriteFile(Folder / "quadrants.png", EncodePng(8));
  WriteFile(Folder / "rgb24.bmp", EncodeBmp(3, 2, 24));
  WriteFile(Folder / "rgb32.bmp", EncodeBmp(2, 3, 32));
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
