#include "pixels/quick_pixels.h"

#include <algorithm>

#include "platform/errors.h"

namespace {

// (v shl 3) or (v shr 2) spreads a 5-bit channel over 0..255; equal to (v * 135263) shr 14.
constexpr TColor Widen5(unsigned V) { return (V << 3) | (V >> 2); }

// The 6-bit channel's counterpart, (g * 135263) shr 15, gives 0..255 for g from 0 to 62 but 260
// for g = 63, which would spill into blue; full green must read as 255, so it is capped.
constexpr TColor Widen6(unsigned G) { return std::min<TColor>((G * 135263) >> 15, 255); }

constexpr TColor RGBToColor(TColor Red, TColor Green, TColor Blue) {
  return Red | (Green << 8) | (Blue << 16);
}

unsigned ReadWord(const uint8_t* P) { return P[0] | (unsigned(P[1]) << 8); }

void WriteWord(uint8_t* P, unsigned W) {
  P[0] = uint8_t(W);
  P[1] = uint8_t(W >> 8);
}

// Decides the depth of a pfCustom bitmap from its DIB section; 0 selects nothing.
//
// 32 bits with BI_BITFIELDS: accepted only with red 0x00FF0000, green 0x0000FF00 and blue
// 0x000000FF, the byte order (blue, green, red) the 32-bit accessors read. Any other mask set
// would come out with swapped or mixed channels, so it is refused like any unknown layout.
int CustomDepth(const TDibSection& Section) {
  const uint32_t Bits = Section.dsBmih.biBitCount;
  const uint32_t Compression = Section.dsBmih.biCompression;
  const uint32_t* Masks = Section.dsBitfields;
  if (Bits == 16 && Compression == BI_RGB) return 15;
  if (Bits == 16 && Compression == BI_BITFIELDS) {
    if (Masks[1] == 0x07E0) return 16;
    if (Masks[1] == 0x03E0) return 15;
    return 0;
  }
  if (Bits == 32 && Compression == BI_RGB) return 32;
  if (Bits == 32 && Compression == BI_BITFIELDS && Masks[0] == 0x00FF0000 &&
      Masks[1] == 0x0000FF00 && Masks[2] == 0x000000FF)
    return 32;
  return 0;
}

}  // namespace

TQuickPixels::~TQuickPixels() {
  if (FPalette) DeleteObject(FPalette);
}

// ---- binding ----------------------------------------------------------------------------------

// Fills in the new bitmap's description first and gives up before the palette and the rows
// when the format is unknown, so a failed Attach leaves the previous binding's memory in place.
void TQuickPixels::Attach(TBitmap& Bitmap) {
  FBitsPerPixel = 0;
  FBitmap = &Bitmap;
  FWidth = Bitmap.Width();
  FHeight = Bitmap.Height();
  FPixelFormat = Bitmap.PixelFormat();

  SetPixelAccess(DepthOf(Bitmap));
  if (FBitsPerPixel == 0) throw EAssertionFailed("Bitmap format is not supported");

  if (FPalette) {
    DeleteObject(FPalette);
    FPalette = nullptr;
  }
  if (FBitsPerPixel <= 8) CopyPalette(Bitmap);

  FScanLine0 = Bitmap.ScanLine(0);
  FRowStep = int(Bitmap.ScanLine(1) - FScanLine0);

  if (TrackChanges) HookChanges(Bitmap);
}

int TQuickPixels::DepthOf(TBitmap& Bitmap) const {
  switch (Bitmap.PixelFormat()) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    case pfCustom: {
      TDibSection Section{};
      if (GetObject(Bitmap.Handle(), sizeof(Section), &Section) <= 0) return 0;
      return CustomDepth(Section);
    }
    default: return 0;  // pfDevice: its memory layout belongs to the screen
  }
}

void TQuickPixels::SetPixelAccess(int Bits) {
  FBitsPerPixel = Bits;
  TGetPixelMethod::TMethod Get = nullptr;
  TSetPixelMethod::TMethod Set = nullptr;
  switch (Bits) {
    case 1:
      Get = RawIndices ? &TQuickPixels::GetIndex1 : &TQuickPixels::GetPixel1;
      Set = RawIndices ? &TQuickPixels::SetIndex1 : &TQuickPixels::SetPixel1;
      break;
    case 4:
      Get = RawIndices ? &TQuickPixels::GetIndex4 : &TQuickPixels::GetPixel4;
      Set = RawIndices ? &TQuickPixels::SetIndex4 : &TQuickPixels::SetPixel4;
      break;
    case 8:
      Get = RawIndices ? &TQuickPixels::GetIndex8 : &TQuickPixels::GetPixel8;
      Set = RawIndices ? &TQuickPixels::SetIndex8 : &TQuickPixels::SetPixel8;
      break;
    case 15: Get = &TQuickPixels::GetPixel15; Set = &TQuickPixels::SetPixel15; break;
    case 16: Get = &TQuickPixels::GetPixel16; Set = &TQuickPixels::SetPixel16; break;
    case 24: Get = &TQuickPixels::GetPixel24; Set = &TQuickPixels::SetPixel24; break;
    case 32: Get = &TQuickPixels::GetPixel32; Set = &TQuickPixels::SetPixel32; break;
    default: return;
  }
  GetPixel = {this, Get};
  SetPixel = {this, Set};
}

void TQuickPixels::CopyPalette(TBitmap& Bitmap) {
  FLogPalette.palVersion = 0x0300;
  FLogPalette.palNumEntries = uint16_t(1 << FBitsPerPixel);
  GetPaletteEntries(Bitmap.Palette(), 0, FLogPalette.palNumEntries, FLogPalette.palPalEntry);
  FPalette = CreatePalette(&FLogPalette);
  FLastColor = EmptyColorCache;
}

// The hook replaces whatever handler the bitmap had. It outlives this object harmlessly: the
// bitmap may be gone before this object is, so the destructor cannot take the hook off.
void TQuickPixels::HookChanges(TBitmap& Bitmap) {
  if (!FHookTarget) FHookTarget = std::make_shared<TQuickPixels*>(this);
  Bitmap.OnChange = [Target = std::weak_ptr<TQuickPixels*>(FHookTarget)](void* Sender) {
    if (const auto Self = Target.lock()) (*Self)->BitmapChanged(Sender);
  };
}

void TQuickPixels::BitmapChanged(void*) {
  if (!FBitmap) return;
  if (FBitmap->Width() == FWidth && FBitmap->Height() == FHeight &&
      FBitmap->PixelFormat() == FPixelFormat)
    return;
  Attach(*FBitmap);
}

// ---- palette translation ----------------------------------------------------------------------

// A palette entry as a 32-bit value: peRed low, peFlags high, so flags 0 give a plain TColor.
TColor TQuickPixels::Entry(unsigned Index) const {
  const TPaletteEntry& E = FLogPalette.palPalEntry[Index];
  return E.peRed | (TColor(E.peGreen) << 8) | (TColor(E.peBlue) << 16) |
         (TColor(E.peFlags) << 24);
}

// One colour is cached so that runs of one colour search the palette once. A failed search
// (CLR_INVALID) counts as index 0: an out-of-range index would spill into the neighbouring
// pixels of a 1- or 4-bit byte.
unsigned TQuickPixels::ColorToIndex(TColor Value) {
  if (Value == FLastColor) return unsigned(FLastIndex);
  FLastColor = Value;
  const uint32_t Index = GetNearestPaletteIndex(FPalette, Value);
  FLastIndex = Index == CLR_INVALID ? 0 : int(Index);
  return unsigned(FLastIndex);
}

// ---- the accessors ----------------------------------------------------------------------------

TColor TQuickPixels::GetIndex1(int X, int Y) const {
  return (Row(Y)[X >> 3] & (0x80 >> (X & 7))) != 0 ? 1 : 0;
}

TColor TQuickPixels::GetPixel1(int X, int Y) const { return Entry(GetIndex1(X, Y)); }

void TQuickPixels::SetIndex1(int X, int Y, TColor Value) {
  uint8_t& Byte = Row(Y)[X >> 3];
  const auto Mask = uint8_t(0x80 >> (X & 7));
  Byte = Value != 0 ? uint8_t(Byte | Mask) : uint8_t(Byte & ~Mask);
}

void TQuickPixels::SetPixel1(int X, int Y, TColor Value) { SetIndex1(X, Y, ColorToIndex(Value)); }

TColor TQuickPixels::GetIndex4(int X, int Y) const {
  const uint8_t Byte = Row(Y)[X >> 1];
  return (X & 1) == 0 ? Byte >> 4 : Byte & 0x0F;
}

TColor TQuickPixels::GetPixel4(int X, int Y) const { return Entry(GetIndex4(X, Y)); }

void TQuickPixels::SetIndex4(int X, int Y, TColor Value) {
  uint8_t& Byte = Row(Y)[X >> 1];
  Byte = (X & 1) == 0 ? uint8_t((Byte & 0x0F) | (Value << 4)) : uint8_t((Byte & 0xF0) | Value);
}

void TQuickPixels::SetPixel4(int X, int Y, TColor Value) { SetIndex4(X, Y, ColorToIndex(Value)); }

TColor TQuickPixels::GetIndex8(int X, int Y) const { return Row(Y)[X]; }

TColor TQuickPixels::GetPixel8(int X, int Y) const { return Entry(Row(Y)[X]); }

void TQuickPixels::SetIndex8(int X, int Y, TColor Value) { Row(Y)[X] = uint8_t(Value); }

void TQuickPixels::SetPixel8(int X, int Y, TColor Value) {
  Row(Y)[X] = uint8_t(ColorToIndex(Value));
}

// Bit 15 of a 5-5-5 word carries nothing and is ignored.
TColor TQuickPixels::GetPixel15(int X, int Y) const {
  const unsigned W = ReadWord(Row(Y) + 2 * X);
  return RGBToColor(Widen5((W >> 10) & 0x1F), Widen5((W >> 5) & 0x1F), Widen5(W & 0x1F));
}

void TQuickPixels::SetPixel15(int X, int Y, TColor Value) {
  WriteWord(Row(Y) + 2 * X,
            ((Value & 0xF8) << 7) | ((Value & 0xF800) >> 6) | ((Value & 0xFF0000) >> 19));
}

TColor TQuickPixels::GetPixel16(int X, int Y) const {
  const unsigned W = ReadWord(Row(Y) + 2 * X);
  return RGBToColor(Widen5(W >> 11), Widen6((W >> 5) & 0x3F), Widen5(W & 0x1F));
}

void TQuickPixels::SetPixel16(int X, int Y, TColor Value) {
  WriteWord(Row(Y) + 2 * X,
            ((Value & 0xF8) << 8) | ((Value & 0xFC00) >> 5) | ((Value & 0xFF0000) >> 19));
}

TColor TQuickPixels::GetPixel24(int X, int Y) const {
  const uint8_t* P = Row(Y) + 3 * X;
  return RGBToColor(P[2], P[1], P[0]);
}

void TQuickPixels::SetPixel24(int X, int Y, TColor Value) {
  uint8_t* P = Row(Y) + 3 * X;
  P[0] = uint8_t(Value >> 16);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value);
}

// The fourth byte carries no colour: ignored on reads, cleared on writes.
TColor TQuickPixels::GetPixel32(int X, int Y) const {
  const uint8_t* P = Row(Y) + 4 * X;
  return RGBToColor(P[2], P[1], P[0]);
}

void TQuickPixels::SetPixel32(int X, int Y, TColor Value) {
  uint8_t* P = Row(Y) + 4 * X;
  P[0] = uint8_t(Value >> 16);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value);
  P[3] = 0;
}
