// TQuickPixels: reads and writes single pixels of a TBitmap straight in its pixel memory, for
// every pixel format a device-independent bitmap can have.
//
// Attach binds one bitmap and picks, once, the getter and setter written for its depth; they
// are published as bound methods (GetPixel, SetPixel), so a pixel loop makes one indirect call
// per pixel and never tests the format. Colours go in and out as TColor (0x00BBGGRR). Paletted
// depths (1, 4, 8) translate through a private copy of the bitmap's palette, or pass indices
// as they are when RawIndices is set.
//
// No accessor checks its coordinates: X must lie in 0 to Width() - 1 and Y in 0 to
// Height() - 1. Calling GetPixel or SetPixel before an Attach has succeeded is undefined.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/bitmap.h"

class TQuickPixels;

// A getter bound to its object. Null (false) until an Attach succeeds.
struct TGetPixelMethod {
  using TMethod = TColor (TQuickPixels::*)(int X, int Y) const;
  const TQuickPixels* Object = nullptr;
  TMethod Method = nullptr;
  TColor operator()(int X, int Y) const;
  explicit operator bool() const { return Method != nullptr; }
};

// A setter bound to its object. Null (false) until an Attach succeeds.
struct TSetPixelMethod {
  using TMethod = void (TQuickPixels::*)(int X, int Y, TColor Value);
  TQuickPixels* Object = nullptr;
  TMethod Method = nullptr;
  void operator()(int X, int Y, TColor Value) const;
  explicit operator bool() const { return Method != nullptr; }
};

// Marks the colour-to-index cache empty. Not 0x7FFFFFFF: any value above 0x00FFFFFF is never a
// colour, and this is the one the cache has always used.
constexpr TColor EmptyColorCache = 0x07FFFFFF;

// The accessors keep the bitmap's address and bind to their own, so the object is neither
// copied nor moved: keep it behind a pointer.
class TQuickPixels {
 public:
  TQuickPixels() = default;
  // Releases the palette handle. The OnChange hook is left on the bitmap, as the bitmap may be
  // gone already; it only holds a weak reference and does nothing once this object is gone.
  ~TQuickPixels();
  TQuickPixels(const TQuickPixels&) = delete;
  TQuickPixels& operator=(const TQuickPixels&) = delete;

  // Binds to Bitmap and picks the accessors for its format. May be called again at any time.
  // An unsupported format raises EAssertionFailed("Bitmap format is not supported") with
  // Bitmap(), Width(), Height() and PixelFormat() already describing Bitmap, BitsPerPixel() 0,
  // and the rows, palette and accessors of the previous binding: unusable until an Attach
  // succeeds. A bitmap of fewer than two rows raises the bitmap's ERangeError part-way.
  void Attach(TBitmap& Bitmap);
  // Stores Bits as the depth and points the accessors at the pair for it; a depth other than
  // 1, 4, 8, 15 (5-5-5), 16 (5-6-5), 24 or 32 is stored and leaves the accessors as they are.
  void SetPixelAccess(int Bits);
  // The OnChange handler installed when TrackChanges is set: attaches again only when the
  // bitmap's width, height or pixel format differ from those of the last Attach.
  void BitmapChanged(void* Sender);

  TBitmap* Bitmap() const { return FBitmap; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerPixel() const { return FBitsPerPixel; }
  // Row Y begins at ScanLine0() + Y * RowStep(); RowStep() is negative for a bottom-up bitmap.
  // The renderer's texel loop reads 32-bit rows straight from here.
  uint8_t* ScanLine0() const { return FScanLine0; }
  int RowStep() const { return FRowStep; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  const TLogPalette& LogPalette() const { return FLogPalette; }
  HPALETTE Palette() const { return FPalette; }
  int LastIndex() const { return FLastIndex; }
  TColor LastColor() const { return FLastColor; }

  // The accessors, one pair per depth. GetIndexN/SetIndexN pass palette indices as they are.
  TColor GetPixel1(int X, int Y) const;
  TColor GetIndex1(int X, int Y) const;
  void SetPixel1(int X, int Y, TColor Value);
  void SetIndex1(int X, int Y, TColor Value);
  TColor GetPixel4(int X, int Y) const;
  TColor GetIndex4(int X, int Y) const;
  void SetPixel4(int X, int Y, TColor Value);
  void SetIndex4(int X, int Y, TColor Value);
  TColor GetPixel8(int X, int Y) const;
  TColor GetIndex8(int X, int Y) const;
  void SetPixel8(int X, int Y, TColor Value);
  void SetIndex8(int X, int Y, TColor Value);
  TColor GetPixel15(int X, int Y) const;
  void SetPixel15(int X, int Y, TColor Value);
  TColor GetPixel16(int X, int Y) const;
  void SetPixel16(int X, int Y, TColor Value);
  TColor GetPixel24(int X, int Y) const;
  void SetPixel24(int X, int Y, TColor Value);
  TColor GetPixel32(int X, int Y) const;
  void SetPixel32(int X, int Y, TColor Value);

 private:
  uint8_t* Row(int Y) const { return FScanLine0 + ptrdiff_t(Y) * FRowStep; }
  TColor Entry(unsigned Index) const;
  unsigned ColorToIndex(TColor Value);
  int DepthOf(TBitmap& Bitmap) const;
  void CopyPalette(TBitmap& Bitmap);
  void HookChanges(TBitmap& Bitmap);

  TBitmap* FBitmap = nullptr;  // not owned
  int FWidth = 0;
  int FHeight = 0;
  int FBitsPerPixel = 0;  // 0 while no accessors are selected
  uint8_t* FScanLine0 = nullptr;
  int FRowStep = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TLogPalette FLogPalette{};
  HPALETTE FPalette = nullptr;  // owned
  int FLastIndex = 0;
  TColor FLastColor = 0;

 public:
  // Read at the next Attach: RawIndices while the accessors are picked, TrackChanges at its end.
  bool RawIndices = false;
  bool TrackChanges = false;
  TSetPixelMethod SetPixel;
  TGetPixelMethod GetPixel;

 private:
  // The OnChange hook locks a weak reference to this before it calls BitmapChanged.
  std::shared_ptr<TQuickPixels*> FHookTarget;
};

inline TColor TGetPixelMethod::operator()(int X, int Y) const { return (Object->*Method)(X, Y); }

inline void TSetPixelMethod::operator()(int X, int Y, TColor Value) const {
  (Object->*Method)(X, Y, Value);
}
