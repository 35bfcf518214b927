/*
 * Pixels live in a byte vector per bitmap, palettes in one process-wide table keyed by the pointer
 * that serves as the handle. Palette calls look the handle up there before following it, so
 * membership in the table is what makes a handle valid. Size, format and custom-layout setters all
 * end in Reshape, which swaps the pixel store, renews the palette when the depth changes and calls
 * OnChange last. GetObject reports the resulting fields as a DIB section. The table and the search
 * counter are shared without a lock, so callers must not use them from several threads at once.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/errors.h"

// ---- palettes ---------------------------------------------------------------------------------

struct TPaletteObject {
  std::vector<TPaletteEntry> Entries;
};

namespace {

using TPaletteTable = std::unordered_map<const TPaletteObject*, std::unique_ptr<TPaletteObject>>;

// Never destroyed: bitmaps and pixel accessors held in globals release their palettes during
// static destruction, in no order that a destructible table could be sure to outlive.
TPaletteTable& Palettes() {
  static TPaletteTable* Table = new TPaletteTable;
  return *Table;
}

// Counts only searches on a live handle: a failed lookup returns before the increment.
uint64_t NearestSearches = 0;

// The handle is only compared as a key here, not dereferenced, so null or a deleted handle is
// simply not found.
const TPaletteObject* FindPalette(HPALETTE Palette) {
  const auto Found = Palettes().find(Palette);
  return Found == Palettes().end() ? nullptr : Found->second.get();
}

// At most 3 * 255 * 255 = 195075, so the int sum cannot overflow and every result is below the
// UINT32_MAX that the search starts from.
uint32_t SquaredDistance(const TPaletteEntry& Entry, COLORREF Color) {
  const int DR = int(Entry.peRed) - int(Color & 0xFF);
  const int DG = int(Entry.peGreen) - int((Color >> 8) & 0xFF);
  const int DB = int(Entry.peBlue) - int((Color >> 16) & 0xFF);
  return uint32_t(DR * DR + DG * DG + DB * DB);
}

// BitCount must be 1 to 8: 0 would divide by zero below, and more than 8 would run past the 256
// entries. With 2 bits the levels are 0, 85, 170 and 255; with 4 bits they rise in steps of 17.
HPALETTE CreateGreyRamp(int BitCount) {
  TLogPalette Log{};
  Log.palVersion = 0x0300;
  const int Count = 1 << BitCount;
  Log.palNumEntries = uint16_t(Count);
  for (int I = 0; I < Count; ++I) {
    const auto Level = uint8_t(I * 255 / (Count - 1));
    Log.palPalEntry[I] = {Level, Level, Level, 0};
  }
  return CreatePalette(&Log);
}

}  // namespace

HPALETTE CreatePalette(const TLogPalette* LogPalette) {
  // The upper bound keeps the copy below inside the fixed palPalEntry array.
  if (!LogPalette || LogPalette->palNumEntries == 0 ||
      LogPalette->palNumEntries > MaxPaletteEntries)
    return nullptr;
  auto Object = std::make_unique<TPaletteObject>();
  Object->Entries.assign(LogPalette->palPalEntry,
                         LogPalette->palPalEntry + LogPalette->palNumEntries);
  // Taken before the move empties Object. The table owns the palette through a pointer, so the
  // handle stays good when the table rehashes.
  HPALETTE Handle = Object.get();
  Palettes().emplace(Handle, std::move(Object));
  return Handle;
}

uint32_t GetPaletteEntries(HPALETTE Palette, uint32_t Start, uint32_t Count,
                           TPaletteEntry* Entries) {
  const TPaletteObject* Object = FindPalette(Palette);
  // Refusing Start at or past the end also keeps the subtraction below from wrapping. With 16
  // entries, Start 10 and Count 20 copy 6.
  if (!Object || !Entries || Start >= Object->Entries.size()) return 0;
  const uint32_t Copied = std::min<uint32_t>(Count, uint32_t(Object->Entries.size()) - Start);
  std::memcpy(Entries, Object->Entries.data() + Start, Copied * sizeof(TPaletteEntry));
  return Copied;
}

uint32_t GetNearestPaletteIndex(HPALETTE Palette, COLORREF Color) {
  const TPaletteObject* Object = FindPalette(Palette);
  if (!Object) return CLR_INVALID;
  ++NearestSearches;
  // CreatePalette refuses empty palettes, so the loop runs at least once and Best ends as a real
  // index.
  uint32_t Best = 0;
  uint32_t BestDistance = UINT32_MAX;
  for (uint32_t I = 0; I < Object->Entries.size(); ++I) {
    const uint32_t Distance = SquaredDistance(Object->Entries[I], Color);
    if (Distance < BestDistance) {  // strict: the lowest index wins a tie
      Best = I;
      BestDistance = Distance;
    }
  }
  return Best;
}

// Erasing the table entry frees the palette. Null is never a key, so the destructor and
// ReplacePalette can pass a bitmap's null palette here.
bool DeleteObject(HPALETTE Palette) { return Palettes().erase(Palette) == 1; }

uint64_t NearestPaletteIndexSearchCount() { return NearestSearches; }

size_t LivePaletteCount() { return Palettes().size(); }

// ---- the DIB section description --------------------------------------------------------------

int GetObject(HBITMAP Bitmap, int Size, void* Out) {
  if (!Bitmap || !Bitmap->FDescriptionReadable) return 0;
  // A size query is answered before Size is looked at, so Size may be anything when Out is null.
  if (!Out) return int(sizeof(TDibSection));
  if (Size < int(sizeof(TBitmapDesc))) return 0;

  TDibSection Section{};
  TBitmapDesc& Desc = Section.dsBm;
  Desc.bmWidth = Bitmap->FWidth;
  Desc.bmHeight = Bitmap->FHeight;
  Desc.bmWidthBytes = Bitmap->FBytesPerRow;
  Desc.bmPlanes = 1;
  Desc.bmBitsPixel = Bitmap->FLayout.BitCount;
  Desc.bmBits = Bitmap->FPixels.empty() ? nullptr : const_cast<uint8_t*>(Bitmap->FPixels.data());
  if (Size < int(sizeof(TDibSection))) {
    std::memcpy(Out, &Desc, sizeof(Desc));
    return int(sizeof(Desc));
  }
  TBitmapInfoHeader& Header = Section.dsBmih;
  Header.biSize = sizeof(TBitmapInfoHeader);
  Header.biWidth = Bitmap->FWidth;
  Header.biHeight = Bitmap->FHeight;
  Header.biPlanes = 1;
  Header.biBitCount = Bitmap->FLayout.BitCount;
  Header.biCompression = Bitmap->FLayout.Compression;
  // Reshape caps the store at MaxBitmapBytes, so the cast loses nothing.
  Header.biSizeImage = uint32_t(Bitmap->FPixels.size());
  std::memcpy(Section.dsBitfields, Bitmap->FLayout.Masks, sizeof(Section.dsBitfields));
  std::memcpy(Out, &Section, sizeof(Section));
  return int(sizeof(Section));
}

// ---- the bitmap -------------------------------------------------------------------------------

namespace {

int BitCountOf(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;  // pf32bit, and pfDevice kept at the screen's depth
  }
}

// 5-6-5 is the only 16-bit layout the format setter makes with bit fields; 5-5-5 is BI_RGB.
uint32_t CompressionOf(TPixelFormat Format) { return Format == pf16bit ? BI_BITFIELDS : BI_RGB; }

// Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
// = 3 words, 12 bytes. The 64-bit product keeps huge widths from overflowing before Reshape can
// refuse them.
int64_t BytesPerRowOf(int Width, int BitCount) {
  return (int64_t(Width) * BitCount + 31) / 32 * 4;
}

}  // namespace

TBitmap::~TBitmap() { DeleteObject(FPalette); }

void TBitmap::SetWidth(int Width) {
  if (Width != FWidth) Reshape(Width, FHeight, FLayout);
}

void TBitmap::SetHeight(int Height) {
  if (Height != FHeight) Reshape(FWidth, Height, FLayout);
}

TPixelFormat TBitmap::PixelFormat() const {
  // Must come first: a pfDevice layout is also 32-bit BI_RGB and would otherwise read as pf32bit.
  if (FLayout.Device) return pfDevice;
  const uint32_t Compression = FLayout.Compression;
  switch (FLayout.BitCount) {
    case 1: return Compression == BI_RGB ? pf1bit : pfCustom;
    case 4: return Compression == BI_RGB ? pf4bit : pfCustom;
    case 8: return Compression == BI_RGB ? pf8bit : pfCustom;
    case 16:
      if (Compression == BI_RGB) return pf15bit;
      return Compression == BI_BITFIELDS && FLayout.Masks[1] == 0x07E0 ? pf16bit : pfCustom;
    case 24: return Compression == BI_RGB ? pf24bit : pfCustom;
    case 32: return Compression == BI_RGB ? pf32bit : pfCustom;
    default: return pfCustom;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
  if (Format == PixelFormat() || Format == pfCustom) return;
  TLayout Layout;
  Layout.Device = Format == pfDevice;
  Layout.BitCount = uint16_t(BitCountOf(Format));
  Layout.Compression = CompressionOf(Format);
  if (Format == pf16bit) {
    Layout.Masks[0] = 0xF800;
    Layout.Masks[1] = 0x07E0;
    Layout.Masks[2] = 0x001F;
  }
  Reshape(FWidth, FHeight, Layout);
}

void TBitmap::SetCustomLayout(int BitCount, uint32_t Compression, uint32_t RedMask,
                              uint32_t GreenMask, uint32_t BlueMask) {
  if (BitCount < 1 || BitCount > 32) throw ERangeError("Bit count out of range");
  TLayout Layout;
  Layout.Device = false;
  Layout.BitCount = uint16_t(BitCount);
  Layout.Compression = Compression;
  Layout.Masks[0] = RedMask;
  Layout.Masks[1] = GreenMask;
  Layout.Masks[2] = BlueMask;
  // No comparison with the current layout, so even an identical one clears the pixels and calls
  // OnChange.
  Reshape(FWidth, FHeight, Layout);
}

uint8_t* TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= FHeight) throw ERangeError("Scan line index out of range");
  // With 3 rows of 8 bytes, row 0 starts at offset 16 and row 2 at 0. The address holds only until
  // the next Reshape replaces the store.
  return FPixels.data() + ptrdiff_t(FHeight - 1 - Row) * FBytesPerRow;
}

void TBitmap::SetPalette(HPALETTE Palette) {
  ReplacePalette(Palette);
  Changed();
}

void TBitmap::Changed() {
  if (OnChange) OnChange(this);
}

// Everything is checked and allocated before anything is changed, so a refusal leaves the
// bitmap whole.
void TBitmap::Reshape(int Width, int Height, const TLayout& Layout) {
  if (Width < 0 || Height < 0) throw ERangeError("Bitmap size out of range");
  const int64_t RowBytes = BytesPerRowOf(Width, Layout.BitCount);
  // A 30000 x 30000 image at 32 bits has 120000-byte rows, of which 17895 fit, so it is refused.
  // The zero test avoids dividing by zero at width 0, and the first test lets RowBytes fit
  // FBytesPerRow even when Height is 0.
  if (RowBytes > MaxBitmapBytes || (RowBytes != 0 && Height > MaxBitmapBytes / RowBytes))
    throw EOutOfMemory();
  std::vector<uint8_t> Pixels;
  try {
    Pixels.resize(size_t(RowBytes * Height));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  HPALETTE NewPalette = FPalette;
  // Only the bit count matters: a resize, or a switch between pf15bit and pf16bit, keeps the
  // palette held.
  const bool DepthChanged = Layout.BitCount != FLayout.BitCount;
  if (DepthChanged) NewPalette = Layout.BitCount <= 8 ? CreateGreyRamp(Layout.BitCount) : nullptr;

  FWidth = Width;
  FHeight = Height;
  FBytesPerRow = int(RowBytes);
  FLayout = Layout;
  FPixels = std::move(Pixels);
  if (DepthChanged) ReplacePalette(NewPalette);
  // Comes last so that the hook sees size, layout, pixels and palette already in agreement.
  Changed();
}

void TBitmap::ReplacePalette(HPALETTE Palette) {
  // Without this, setting the palette already held would delete it and keep a dead handle.
  if (Palette == FPalette) return;
  DeleteObject(FPalette);
  FPalette = Palette;
}
