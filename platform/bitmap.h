// Bitmaps and palettes: the part of the toolkit's graphics layer that direct pixel access needs.
//
// A TBitmap here is always a device-independent section in memory: rows stored bottom-up (so
// ScanLine(1) lies below ScanLine(0) in memory), each row padded to a multiple of four bytes,
// and the whole store zero-filled whenever the size or the layout changes. Old pixels are not
// carried over: every caller in this system fills the bitmap after sizing it.
//
// Palettes live in a handle table. A stale, deleted or made-up handle makes the palette calls
// fail the way GDI calls fail (0, false, CLR_INVALID) instead of touching freed memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dib.h"

// A colour as the toolkit passes it: 0x00BBGGRR, red in the low byte.
using TColor = uint32_t;
using COLORREF = uint32_t;
constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;

enum TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// ---- palettes ---------------------------------------------------------------------------------

struct TPaletteEntry {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};
static_assert(sizeof(TPaletteEntry) == 4);

constexpr int MaxPaletteEntries = 256;

// A logical palette with room for the largest palette a bitmap can have; only the first
// palNumEntries entries are meaningful.
struct TLogPalette {
  uint16_t palVersion;
  uint16_t palNumEntries;
  TPaletteEntry palPalEntry[MaxPaletteEntries];
};

struct TPaletteObject;  // kept inside the handle table
using HPALETTE = TPaletteObject*;

// A new palette of LogPalette's first palNumEntries entries; 0 when LogPalette is null or its
// count is 0 or above 256. The caller owns the handle and releases it with DeleteObject.
HPALETTE CreatePalette(const TLogPalette* LogPalette);
// Copies entries Start to Start + Count - 1 (as far as the palette reaches) into Entries and
// returns how many were copied; 0 for an invalid handle.
uint32_t GetPaletteEntries(HPALETTE Palette, uint32_t Start, uint32_t Count,
                           TPaletteEntry* Entries);
// The index of the entry nearest to Color's red, green and blue by squared distance, the lowest
// index on ties; CLR_INVALID for an invalid handle. The high byte of Color is ignored.
uint32_t GetNearestPaletteIndex(HPALETTE Palette, COLORREF Color);
// Releases the palette. False for an invalid or already released handle.
bool DeleteObject(HPALETTE Palette);

// For tests: how many nearest-index searches have run, and how many palettes are alive.
uint64_t NearestPaletteIndexSearchCount();
size_t LivePaletteCount();

// ---- the DIB section description --------------------------------------------------------------

struct TBitmapDesc {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};

struct TDibSection {
  TBitmapDesc dsBm;
  TBitmapInfoHeader dsBmih;  // biHeight positive: the rows are stored bottom-up
  uint32_t dsBitfields[3];   // red, green, blue masks; zero unless BI_BITFIELDS
  void* dshSection;
  uint32_t dsOffset;
};

class TBitmap;
using HBITMAP = const TBitmap*;

// Fills Out with the bitmap's DIB section description when Size holds a whole TDibSection,
// or only its dsBm part when Size holds just a TBitmapDesc, and returns the bytes written.
// With Out null it returns the size a full description needs. Returns 0 for a null handle, a
// buffer too small, or a bitmap whose description cannot be read.
int GetObject(HBITMAP Bitmap, int Size, void* Out);

// ---- the bitmap -------------------------------------------------------------------------------

using TNotifyEvent = std::function<void(void* Sender)>;

// A bitmap whose pixels take more bytes than this is refused with EOutOfMemory: it is what a
// DIB section's 32-bit image size and a signed 32-bit row offset (Y x row step, as pixel
// access computes it) can hold. Not a promise that so much can be allocated.
constexpr int64_t MaxBitmapBytes = INT32_MAX;

// Bitmaps are handed around by address (pixel accessors and change hooks keep it), so they are
// neither copied nor moved. A new bitmap is 0 x 0 and pfDevice.
class TBitmap {
 public:
  TBitmap() = default;
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // The setters below replace the pixel store with a zeroed one of the new size and call
  // OnChange; setting the value the bitmap already has does neither. A store above
  // MaxBitmapBytes, or one that cannot be allocated, raises EOutOfMemory and leaves the bitmap
  // as it was; a negative size raises ERangeError.
  int Width() const { return FWidth; }
  void SetWidth(int Width);
  int Height() const { return FHeight; }
  void SetHeight(int Height);
  // The format is read from the layout, however it was made: 1, 4, 8 and 24 bits with BI_RGB
  // are pf1bit to pf24bit; 16 bits are pf15bit with BI_RGB and pf16bit with BI_BITFIELDS and
  // the green mask 0x07E0; 32 bits are pf32bit with BI_RGB; every other layout is pfCustom.
  TPixelFormat PixelFormat() const;
  // pfDevice keeps the pixels as the screen would, 32 bits each. pfCustom names no layout and
  // is ignored here: custom layouts are made with SetCustomLayout.
  void SetPixelFormat(TPixelFormat Format);

  // Address of the first byte of image row Row, row 0 being the top row. Raises
  // ERangeError("Scan line index out of range") for a row outside 0 to Height - 1.
  uint8_t* ScanLine(int Row);
  // Bytes from one row to the next in memory (the absolute value of the row step).
  int BytesPerRow() const { return FBytesPerRow; }

  // The palette of a bitmap of 8 bits per pixel or fewer; 0 for deeper ones. Each change of the
  // bits per pixel to 8 or fewer installs a grey ramp of 2^bits entries, black to white.
  HPALETTE Palette() const { return FPalette; }
  // Takes ownership of Palette (releasing the one held before) and calls OnChange.
  void SetPalette(HPALETTE Palette);

  HBITMAP Handle() const { return this; }

  // Called after the image, its size or its layout changed, with this bitmap as Sender.
  TNotifyEvent OnChange;
  // Reports a change of pixels made through ScanLine.
  void Changed();

  // Test hooks for layouts that the pixel-format setter cannot make. SetCustomLayout makes a
  // bitmap of BitCount (1 to 32) bits per pixel with the given compression and masks
  // (BitCount outside 1 to 32 raises ERangeError); its PixelFormat is what that layout reports,
  // pfCustom only for the layouts no other format names. A pixel accessor bound to a pfCustom
  // bitmap must be attached again after its layout changes: the format stays pfCustom, so no
  // change hook can tell. SetDescriptionReadable(false) makes GetObject fail for this bitmap.
  void SetCustomLayout(int BitCount, uint32_t Compression, uint32_t RedMask, uint32_t GreenMask,
                       uint32_t BlueMask);
  void SetDescriptionReadable(bool Readable) { FDescriptionReadable = Readable; }

 private:
  struct TLayout {
    bool Device = true;  // pfDevice: no section layout of its own
    uint16_t BitCount = 32;
    uint32_t Compression = BI_RGB;
    uint32_t Masks[3] = {0, 0, 0};
  };
  friend int GetObject(HBITMAP Bitmap, int Size, void* Out);

  void Reshape(int Width, int Height, const TLayout& Layout);
  void ReplacePalette(HPALETTE Palette);

  int FWidth = 0;
  int FHeight = 0;
  int FBytesPerRow = 0;
  TLayout FLayout;
  std::vector<uint8_t> FPixels;  // bottom row first
  HPALETTE FPalette = nullptr;
  bool FDescriptionReadable = true;
};
