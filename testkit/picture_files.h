// Picture files made for tests, fuzz seeds and benchmarks: one JPEG encoder (libjpeg) for every
// layout and coding the picture loader reads, edits that damage a file's headers, and the PNG
// (libpng) and uncompressed BMP files it also reads. Header-only; needs libjpeg and libpng and
// nothing of the project.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them
#include <png.h>

#include "testkit/files.h"

namespace Fixtures {

// How the colours are stored.
enum class TJpegColours {
  Subsampled,  // YCbCr 4:2:0, libjpeg's default and the usual camera and editor output
  FullChroma,  // YCbCr 4:4:4
  StoredRgb,   // RGB without colour transform
  Gray,        // one component, from the red channel
  AdobeCmyk,   // four components, inverted as Photoshop writes them: 255 is no ink
  AdobeYcck,   // the same inverted CMYK, stored with the colour transform to YCCK
  PlainCmyk,   // four components, plain ink amounts, no Adobe marker
};

// How the blocks are coded.
enum class TJpegCoding {
  Huffman,           // sequential, libjpeg's standard Huffman tables
  OptimisedHuffman,  // sequential, Huffman tables made for the image: a shorter file
  Progressive,       // progressive scans
  Arithmetic,        // sequential, arithmetic coding
};

inline bool IsCmyk(TJpegColours Colours) {
  return Colours == TJpegColours::AdobeCmyk || Colours == TJpegColours::AdobeYcck ||
         Colours == TJpegColours::PlainCmyk;
}

// The samples libjpeg is fed from 0x00RRGGBB words. For CMYK the word's top byte is the black
// ink and its red, green and blue are 255 minus the cyan, magenta and yellow inks, so that with
// no black the colour reads back unchanged; Adobe files store all four inverted.
inline TBytes JpegSamples(const std::vector<uint32_t>& Pixels, TJpegColours Colours) {
  TBytes Bytes;
  for (uint32_t Pixel : Pixels) {
    const uint8_t Red = uint8_t(Pixel >> 16), Green = uint8_t(Pixel >> 8), Blue = uint8_t(Pixel);
    if (Colours == TJpegColours::Gray) {
      Bytes.push_back(Red);
    } else if (Colours == TJpegColours::PlainCmyk) {
      Bytes.insert(Bytes.end(), {uint8_t(255 - Red), uint8_t(255 - Green), uint8_t(255 - Blue),
                                 uint8_t(Pixel >> 24)});
    } else {
      Bytes.insert(Bytes.end(), {Red, Green, Blue});
      if (IsCmyk(Colours)) Bytes.push_back(uint8_t(255 - (Pixel >> 24)));
    }
  }
  return Bytes;
}

// A Width x Height image, Pixels top row first as JpegSamples reads them. At quality 100 solid
// 8 x 8 blocks survive quantisation untouched, so stored RGB and gray decode exactly.
inline TBytes EncodeJpeg(int Width, int Height, const std::vector<uint32_t>& Pixels,
                         TJpegColours Colours, TJpegCoding Coding = TJpegCoding::Huffman,
                         int Quality = 100) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buffer, &Size);
  Info.image_width = JDIMENSION(Width);
  Info.image_height = JDIMENSION(Height);
  const bool Gray = Colours == TJpegColours::Gray;
  Info.in_color_space = Gray ? JCS_GRAYSCALE : IsCmyk(Colours) ? JCS_CMYK : JCS_RGB;
  Info.input_components = Gray ? 1 : IsCmyk(Colours) ? 4 : 3;
  jpeg_set_defaults(&Info);  // RGB input is stored as YCbCr 4:2:0, CMYK as CMYK with Adobe marker
  jpeg_set_quality(&Info, Quality, TRUE);
  if (Colours == TJpegColours::StoredRgb) jpeg_set_colorspace(&Info, JCS_RGB);
  if (Colours == TJpegColours::AdobeYcck) jpeg_set_colorspace(&Info, JCS_YCCK);
  if (Colours == TJpegColours::FullChroma || Colours == TJpegColours::AdobeYcck) {
    for (int C = 0; C < Info.num_components; ++C) {  // no subsampling: colours keep to blocks
      Info.comp_info[C].h_samp_factor = 1;
      Info.comp_info[C].v_samp_factor = 1;
    }
  }
  if (Colours == TJpegColours::PlainCmyk) Info.write_Adobe_marker = FALSE;
  if (Coding == TJpegCoding::OptimisedHuffman) Info.optimize_coding = TRUE;
  if (Coding == TJpegCoding::Progressive) jpeg_simple_progression(&Info);
  if (Coding == TJpegCoding::Arithmetic) Info.arith_code = TRUE;
  jpeg_start_compress(&Info, TRUE);
  TBytes Rows = JpegSamples(Pixels, Colours);
  const size_t Stride = size_t(Width) * size_t(Info.input_components);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = Rows.data() + Info.next_scanline * Stride;
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  TBytes Bytes(Buffer, Buffer + Size);
  free(Buffer);
  return Bytes;
}

// Offset of the first marker FF Code, or npos.
inline size_t FindMarker(const TBytes& Bytes, uint8_t Code) {
  for (size_t I = 0; I + 1 < Bytes.size(); ++I)
    if (Bytes[I] == 0xFF && Bytes[I + 1] == Code) return I;
  return std::string::npos;
}

// Rewrites the frame header's height and width (baseline or progressive), leaving the data as
// it is.
inline TBytes WithFrameSize(TBytes Bytes, uint16_t Width, uint16_t Height) {
  size_t Frame = FindMarker(Bytes, 0xC0);
  if (Frame == std::string::npos) Frame = FindMarker(Bytes, 0xC2);
  Bytes.at(Frame + 5) = uint8_t(Height >> 8);
  Bytes.at(Frame + 6) = uint8_t(Height);
  Bytes.at(Frame + 7) = uint8_t(Width >> 8);
  Bytes.at(Frame + 8) = uint8_t(Width);
  return Bytes;
}

// The first Huffman table claims 16 x 255 codes, more than any table can hold.
inline TBytes WithBogusHuffmanTable(TBytes Bytes) {
  const size_t Table = FindMarker(Bytes, 0xC4);
  for (size_t Count = Table + 5; Count < Table + 21; ++Count) Bytes.at(Count) = 0xFF;
  return Bytes;
}

// A Width x Height PNG of Pixels (0x00RRGGBB, top row first), fully opaque.
inline TBytes EncodePng(int Width, int Height, const std::vector<uint32_t>& Pixels) {
  png_image Png{};
  Png.version = PNG_IMAGE_VERSION;
  Png.width = png_uint_32(Width);
  Png.height = png_uint_32(Height);
  Png.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> Opaque;
  for (uint32_t Pixel : Pixels) Opaque.push_back(Pixel | 0xFF000000u);
  png_alloc_size_t Size = 0;
  png_image_write_to_memory(&Png, nullptr, &Size, 0, Opaque.data(), 0, nullptr);
  TBytes Bytes(Size);
  const bool Written = png_image_write_to_memory(&Png, Bytes.data(), &Size, 0, Opaque.data(), 0,
                                                 nullptr);
  Bytes.resize(Written ? Size : 0);  // an empty file where libpng failed, never a half-made one
  return Bytes;
}

inline void AppendLittleEndian(TBytes& Bytes, uint32_t Value, int Count) {
  for (int I = 0; I < Count; ++I) Bytes.push_back(uint8_t(Value >> (8 * I)));
}

// A Windows bitmap of Pixels (0x00RRGGBB, top row first) with a 40-byte info header; 24-bit
// files are stored bottom-up, 32-bit ones top-down (negative height), as editors write them.
inline TBytes EncodeBmp(int Width, int Height, const std::vector<uint32_t>& Pixels, int BitCount) {
  const uint32_t Stride = (uint32_t(Width) * BitCount / 8 + 3) & ~3u;
  const int32_t StoredHeight = BitCount == 32 ? -Height : Height;
  TBytes Bytes = {'B', 'M'};
  AppendLittleEndian(Bytes, 54 + Stride * uint32_t(Height), 4);
  AppendLittleEndian(Bytes, 0, 4);
  AppendLittleEndian(Bytes, 54, 4);
  for (uint32_t Field : {40u, uint32_t(Width), uint32_t(StoredHeight)})
    AppendLittleEndian(Bytes, Field, 4);
  AppendLittleEndian(Bytes, 1, 2);
  AppendLittleEndian(Bytes, uint32_t(BitCount), 2);
  for (int Field = 0; Field < 6; ++Field) AppendLittleEndian(Bytes, 0, 4);
  for (int Row = 0; Row < Height; ++Row) {
    const int Y = BitCount == 32 ? Row : Height - 1 - Row;
    const size_t RowStart = Bytes.size();
    for (int X = 0; X < Width; ++X) {
      const uint32_t Pixel = Pixels[size_t(Y) * size_t(Width) + size_t(X)];
      Bytes.insert(Bytes.end(), {uint8_t(Pixel), uint8_t(Pixel >> 8), uint8_t(Pixel >> 16)});
      if (BitCount == 32) Bytes.push_back(0xFF);
    }
    Bytes.resize(RowStart + Stride, 0);
  }
  return Bytes;
}

}  // namespace Fixtures
