// The platform bitmap and palette calls, as pixel access relies on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "testkit/bitmaps.h"

namespace {

using Fixtures::MakeBitmap;

// The size check does not stop the test: if GetObject fills less than the whole structure, the
// failure is recorded and the caller compares against what is left of the zeroed Section.
TDibSection DescribeSection(const TBitmap& Bitmap) {
  TDibSection Section{};
  EXPECT_EQ(GetObject(Bitmap.Handle(), sizeof(Section), &Section), int(sizeof(Section)));
  return Section;
}

// The entries are copied into the array inside TLogPalette with no check of their count, so the
// list must fit it. The caller has to delete the returned handle or give it to a bitmap, or the
// live palette counts compared below no longer match.
HPALETTE MakePalette(std::initializer_list<TPaletteEntry> Entries) {
  TLogPalette Log{};
  Log.palVersion = 0x0300;
  Log.palNumEntries = uint16_t(Entries.size());
  std::copy(Entries.begin(), Entries.end(), Log.palPalEntry);
  return CreatePalette(&Log);
}

// Turns the exception into its message, so that one comparison checks both type and text. Without
// a throw the fixed text fails that comparison; an exception of another type passes through to the
// test framework.
template <class TCall>
std::string RangeErrorOf(TCall Call) {
  try {
    Call();
  } catch (const ERangeError& Error) {
    return Error.what();
  }
  return "no ERangeError";
}

}  // namespace

// Rows are padded to four bytes, stored bottom-up (row 0 on top, the last row first in memory)
// and described by the DIB section as the pixel format promises.
TEST(Bitmap, LaysOutRowsAndDescribesEachFormat) {
  struct Case {
    TPixelFormat Format;
    int Width;
    int BytesPerRow;
    int BitCount;
    uint32_t Compression;
    uint32_t GreenMask;
  };
  // Widths are chosen so that padding shows: 33 one-bit pixels need 5 bytes and take 8, 9 four-bit
  // pixels also need 5 and take 8, and 3 pixels of 24 bits need 9 and take 12. pfDevice is
  // expected to have the layout of pf32bit.
  const Case Cases[] = {
      {pf1bit, 1, 4, 1, BI_RGB, 0},       {pf1bit, 33, 8, 1, BI_RGB, 0},
      {pf4bit, 9, 8, 4, BI_RGB, 0},       {pf8bit, 5, 8, 8, BI_RGB, 0},
      {pf15bit, 3, 8, 16, BI_RGB, 0},     {pf16bit, 3, 8, 16, BI_BITFIELDS, 0x07E0},
      {pf24bit, 1, 4, 24, BI_RGB, 0},     {pf24bit, 3, 12, 24, BI_RGB, 0},
      {pf32bit, 3, 12, 32, BI_RGB, 0},    {pfDevice, 3, 12, 32, BI_RGB, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(C.Format) << " width " << C.Width);
    const int Height = 3;
    auto Bitmap = MakeBitmap(C.Format, C.Width, Height);
    EXPECT_EQ(Bitmap->PixelFormat(), C.Format);
    EXPECT_EQ(Bitmap->BytesPerRow(), C.BytesPerRow);
    EXPECT_EQ(Bitmap->ScanLine(1) - Bitmap->ScanLine(0), -C.BytesPerRow);

    const TDibSection Section = DescribeSection(*Bitmap);
    // The last row has the lowest address, so the section's bits must start there; the positive
    // biHeight checked next is how a DIB says bottom-up.
    EXPECT_EQ(Section.dsBm.bmBits, Bitmap->ScanLine(Height - 1));
    EXPECT_EQ(Section.dsBmih.biHeight, Height);
    EXPECT_EQ(Section.dsBmih.biBitCount, C.BitCount);
    EXPECT_EQ(Section.dsBmih.biCompression, C.Compression);
    EXPECT_EQ(Section.dsBitfields[1], C.GreenMask);
    EXPECT_EQ(Section.dsBmih.biSizeImage, uint32_t(C.BytesPerRow * Height));

    // Counting up from the last row walks the whole store, padding included.
    const uint8_t* Bits = Bitmap->ScanLine(Height - 1);
    for (int I = 0; I < C.BytesPerRow * Height; ++I) ASSERT_EQ(Bits[I], 0) << "byte " << I;
  }
}

TEST(Bitmap, ScanLineOutsideTheImageIsARangeError) {
  struct Case {
    int Height;
    int Row;
  };
  // One row before the image, one just past its end for two heights, and an empty image, where
  // even row 0 is outside.
  const Case Cases[] = {{3, -1}, {3, 3}, {1, 1}, {0, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "height " << C.Height << " row " << C.Row);
    auto Bitmap = MakeBitmap(pf32bit, 2, C.Height);
    EXPECT_EQ(RangeErrorOf([&] { Bitmap->ScanLine(C.Row); }), "Scan line index out of range");
  }
}

TEST(Bitmap, ReportsEveryChangeOnceAndNoChangeNever) {
  TBitmap Bitmap;
  int Calls = 0;
  void* LastSender = nullptr;
  Bitmap.OnChange = [&](void* Sender) {
    ++Calls;
    LastSender = Sender;
  };
  Bitmap.SetWidth(4);
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(LastSender, &Bitmap);
  Bitmap.SetWidth(4);
  // No call is counted here, so a new bitmap must already be pfDevice.
  Bitmap.SetPixelFormat(pfDevice);
  Bitmap.SetPixelFormat(pfCustom);  // names no layout: ignored
  EXPECT_EQ(Calls, 1);
  Bitmap.SetHeight(2);
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.Changed();
  Bitmap.SetPalette(nullptr);
  // One call from the first width, then one each from the height, the format, Changed and
  // SetPalette. The last counts even though a pf32bit bitmap has no palette to replace.
  EXPECT_EQ(Calls, 5);
}

TEST(Bitmap, ResizingGivesAZeroedStore) {
  auto Bitmap = MakeBitmap(pf32bit, 2, 2);
  // Row 1 is the first in memory. Old bytes kept by row would show up in row 1 of the taller
  // image, and bytes kept by address in its new last row, so every row is checked.
  std::memset(Bitmap->ScanLine(1), 0xAB, 8);
  Bitmap->SetHeight(3);
  for (int Row = 0; Row < 3; ++Row)
    for (int I = 0; I < 8; ++I) ASSERT_EQ(Bitmap->ScanLine(Row)[I], 0);
}

// A refused size leaves the bitmap exactly as it was, store included.
TEST(Bitmap, RefusesSizesBeyondItsLimitAndKeepsItsImage) {
  struct Case {
    TPixelFormat Format;
    int Width;
    int Height;
  };
  const Case Cases[] = {
      {pf32bit, 65500, 65500},  // about 17 GB
      {pf8bit, 46341, 46341},   // just above 2^31 bytes
      {pf32bit, 600000000, 0},  // no rows, but one row alone would be above the limit
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height);
    // Starting at width 2 lets the height be accepted first, so that SetWidth is the call that
    // meets the limit.
    auto Bitmap = MakeBitmap(C.Format, 2, C.Height);
    uint8_t* Row0 = C.Height > 0 ? Bitmap->ScanLine(0) : nullptr;
    if (Row0) Row0[0] = 0x5A;
    EXPECT_THROW(Bitmap->SetWidth(C.Width), EOutOfMemory);
    EXPECT_EQ(Bitmap->Width(), 2);
    EXPECT_EQ(Bitmap->Height(), C.Height);
    if (Row0) {
      // An unchanged address shows that the store was not replaced by an equal copy.
      EXPECT_EQ(Bitmap->ScanLine(0), Row0);
      EXPECT_EQ(Row0[0], 0x5A);
    }
  }
  TBitmap Bitmap;
  EXPECT_THROW(Bitmap.SetWidth(-1), ERangeError);
  EXPECT_EQ(Bitmap.Width(), 0);
}

// A layout made by hand that a format names is that format (the table of every layout is in
// the pixel accessor's tests): asking for the format it already has changes nothing.
TEST(Bitmap, HandMadeLayoutsReportTheFormatThatNamesThem) {
  struct Case {
    int Bits;
    uint32_t Compression;
    uint32_t GreenMask;
    TPixelFormat Format;
  };
  // Red and blue masks are passed as zero, so depth, compression and green mask must be enough to
  // tell these formats apart. Five green bits given as BI_BITFIELDS match no format, since pf15bit
  // is BI_RGB.
  const Case Cases[] = {{16, BI_RGB, 0, pf15bit},
                        {16, BI_BITFIELDS, 0x07E0, pf16bit},
                        {32, BI_RGB, 0, pf32bit},
                        {16, BI_BITFIELDS, 0x03E0, pfCustom}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << " bits, compression " << C.Compression);
    auto Bitmap = MakeBitmap(pf8bit, 3, 2);
    Bitmap->SetCustomLayout(C.Bits, C.Compression, 0, C.GreenMask, 0);
    EXPECT_EQ(Bitmap->PixelFormat(), C.Format);
    // A marker byte: a format change that made a new, zeroed store would wipe it.
    Bitmap->ScanLine(0)[0] = 0x5A;
    int Changes = 0;
    Bitmap->OnChange = [&](void*) { ++Changes; };
    Bitmap->SetPixelFormat(C.Format);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Bitmap->ScanLine(0)[0], 0x5A);
  }
}

TEST(Bitmap, CustomLayoutsAndUnreadableDescriptions) {
  auto Bitmap = MakeBitmap(pf32bit, 3, 2);
  // Three masks of ten bits each, a layout that no pixel format names.
  Bitmap->SetCustomLayout(32, BI_BITFIELDS, 0x3FF00000, 0x000FFC00, 0x000003FF);
  EXPECT_EQ(Bitmap->PixelFormat(), pfCustom);
  const TDibSection Section = DescribeSection(*Bitmap);
  EXPECT_EQ(Section.dsBmih.biBitCount, 32);
  EXPECT_EQ(Section.dsBmih.biCompression, BI_BITFIELDS);
  EXPECT_EQ(Section.dsBitfields[0], 0x3FF00000u);
  EXPECT_EQ(Section.dsBitfields[1], 0x000FFC00u);
  EXPECT_EQ(Section.dsBitfields[2], 0x000003FFu);
  EXPECT_THROW(Bitmap->SetCustomLayout(0, BI_RGB, 0, 0, 0), ERangeError);
  EXPECT_THROW(Bitmap->SetCustomLayout(33, BI_RGB, 0, 0, 0), ERangeError);

  // The short form fills only the bitmap part; a buffer smaller still, or none, gets nothing.
  TBitmapDesc Desc{};
  EXPECT_EQ(GetObject(Bitmap->Handle(), sizeof(Desc), &Desc), int(sizeof(Desc)));
  EXPECT_EQ(Desc.bmWidth, 3);
  EXPECT_EQ(Desc.bmBitsPixel, 32);
  EXPECT_EQ(GetObject(Bitmap->Handle(), sizeof(Desc) - 1, &Desc), 0);
  // With no buffer, the call answers with the size a full description needs.
  EXPECT_EQ(GetObject(Bitmap->Handle(), 0, nullptr), int(sizeof(TDibSection)));
  EXPECT_EQ(GetObject(nullptr, sizeof(Section), &Desc), 0);

  Bitmap->SetDescriptionReadable(false);
  TDibSection Unread{};
  EXPECT_LE(GetObject(Bitmap->Handle(), sizeof(Unread), &Unread), 0);
}

TEST(Bitmap, PalettedFormatsStartWithAGreyRampAndDeeperOnesHaveNone) {
  struct Case {
    TPixelFormat Format;
    uint32_t Entries;
    uint8_t Entry1;  // the second grey
  };
  // The ramp's step is 255 / (entries - 1): 255 / 1 = 255, 255 / 15 = 17 and 255 / 255 = 1.
  const Case Cases[] = {{pf1bit, 2, 255}, {pf4bit, 16, 17}, {pf8bit, 256, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Format));
    auto Bitmap = MakeBitmap(C.Format, 2, 2);
    TPaletteEntry Entries[MaxPaletteEntries];
    ASSERT_EQ(GetPaletteEntries(Bitmap->Palette(), 0, MaxPaletteEntries, Entries), C.Entries);
    EXPECT_EQ(Entries[0].peRed, 0);
    EXPECT_EQ(Entries[1].peGreen, C.Entry1);
    EXPECT_EQ(Entries[C.Entries - 1].peBlue, 255);

    const size_t Live = LivePaletteCount();
    Bitmap->SetPixelFormat(pf32bit);
    EXPECT_EQ(Bitmap->Palette(), nullptr);
    // Exactly one fewer: leaving the paletted format must also free the ramp the bitmap held.
    EXPECT_EQ(LivePaletteCount(), Live - 1);
  }
}

TEST(Palette, CreateCopyAndDeleteFollowTheirHandles) {
  TLogPalette Empty{};
  EXPECT_EQ(CreatePalette(&Empty), nullptr);
  TLogPalette TooMany{};
  TooMany.palNumEntries = MaxPaletteEntries + 1;
  EXPECT_EQ(CreatePalette(&TooMany), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);

  const size_t Live = LivePaletteCount();
  HPALETTE Palette = MakePalette({{1, 2, 3, 0}, {4, 5, 6, 7}, {8, 9, 10, 0}});
  EXPECT_EQ(LivePaletteCount(), Live + 1);
  TPaletteEntry Out[4] = {};
  EXPECT_EQ(GetPaletteEntries(Palette, 1, 4, Out), 2u);  // as far as the palette reaches
  EXPECT_EQ(Out[0].peFlags, 7);
  EXPECT_EQ(Out[1].peBlue, 10);
  // Index 3 is just past the last of three entries.
  EXPECT_EQ(GetPaletteEntries(Palette, 3, 1, Out), 0u);

  EXPECT_TRUE(DeleteObject(Palette));
  // A second delete must find the handle dead and leave the live count alone.
  EXPECT_FALSE(DeleteObject(Palette));
  EXPECT_EQ(LivePaletteCount(), Live);
  EXPECT_EQ(GetPaletteEntries(Palette, 0, 1, Out), 0u);
  EXPECT_EQ(GetNearestPaletteIndex(Palette, 0), CLR_INVALID);
}

TEST(Palette, NearestIndexBySquaredDistanceLowestOnTies) {
  HPALETTE Palette = MakePalette({{0, 0, 0, 0},
                                  {255, 0, 0, 0},
                                  {0, 0, 255, 0},
                                  {255, 0, 0, 0},  // a second red, never chosen
                                  {100, 100, 100, 0}});
  struct Case {
    COLORREF Color;
    uint32_t Index;
  };
  // Squared distances for the close pair: 0x33 is 51, giving 3 x 51^2 = 7803 from black and 3 x
  // 49^2 = 7203 from grey, so grey wins; 0x31 is 49 and swaps the two, so black wins.
  const Case Cases[] = {
      {0x000000FF, 1},  // red is the low byte
      {0x00FF0000, 2},
      {0x000000C0, 1},  // equally near the two reds: the first
      {0x00505050, 4},
      {0x00323232, 0},  // 3 x 50^2 from black and from grey: the lower index
      {0x00333333, 4},
      {0x00313131, 0},
      {0xFF0000FF, 1},  // the high byte is ignored
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.Color);
    EXPECT_EQ(GetNearestPaletteIndex(Palette, C.Color), C.Index);
  }
  // Compared as a difference, because the searches above have already raised the counter.
  const uint64_t Searches = NearestPaletteIndexSearchCount();
  GetNearestPaletteIndex(Palette, 0);
  EXPECT_EQ(NearestPaletteIndexSearchCount(), Searches + 1);
  DeleteObject(Palette);
}

TEST(Palette, BitmapOwnsItsPalette) {
  const size_t Live = LivePaletteCount();
  {
    auto Bitmap = MakeBitmap(pf8bit, 2, 2);
    EXPECT_EQ(LivePaletteCount(), Live + 1);
    // The bitmap takes over the new handle, so the test does not delete it. One palette comes and
    // one goes; a ramp left behind would make the count Live + 2.
    Bitmap->SetPalette(MakePalette({{1, 2, 3, 0}}));  // the grey ramp is released
    EXPECT_EQ(LivePaletteCount(), Live + 1);
  }
  EXPECT_EQ(LivePaletteCount(), Live);
}
