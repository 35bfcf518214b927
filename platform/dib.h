// The header of a device-independent bitmap (a BITMAPINFO), as GDI lays it out: what a blit and
// a DIB section describe their pixels with. Bitmaps and the blit both read it; it needs neither.
#pragma once
#include <cstdint>

// A BITMAPINFO: 40-byte header and one colour entry, little-endian, packed.
#pragma pack(push, 1)
struct TBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct TBitmapInfo {
  TBitmapInfoHeader bmiHeader;
  uint32_t bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);
static_assert(sizeof(TBitmapInfo) == 44);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
