// TQuickPixels: binding, the accessors of every depth, palette translation and re-binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pixels/quick_pixels.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "testkit/bitmaps.h"

namespace {

using Fixtures::MakeBitmap;

using TGet = TGetPixelMethod::TMethod;
using TSet = TSetPixelMethod::TMethod;

// The 3 x 2 bitmap is made in a known format first and then given the layout under test, so every
// custom case has the same size. The format it ends up reporting follows from the layout, not from
// the pf32bit used here.
std::unique_ptr<TBitmap> MakeCustomBitmap(int Bits, uint32_t Compression, uint32_t RedMask,
                                          uint32_t GreenMask, uint32_t BlueMask) {
  auto Bitmap = MakeBitmap(pf32bit, 3, 2);
  Bitmap->SetCustomLayout(Bits, Compression, RedMask, GreenMask, BlueMask);
  return Bitmap;
}

// Turns the outcome into text so that a test can compare it with the expected message, and a
// binding that wrongly succeeds shows up as "attached". Only EAssertionFailed is caught: any other
// exception leaves the helper and fails the test.
std::string AttachFailure(TQuickPixels& Pixels, TBitmap& Bitmap) {
  try {
    Pixels.Attach(Bitmap);
  } catch (const EAssertionFailed& Error) {
    return Error.what();
  }
  return "attached";
}

// The default covers pf32bit, but paletted formats would also get 4, so pass only direct-colour
// formats. The result doubles as the byte offset of pixel 1 in its row.
int BytesPerPixel(TPixelFormat Format) {
  switch (Format) {
    case pf15bit:
    case pf16bit: return 2;
    case pf24bit: return 3;
    default: return 4;
  }
}

}  // namespace

// Reads and writes of pixel (1, 1) of a 3 x 2 bitmap; the bytes around it hold 0xAA and must
// keep it.
TEST(QuickPixels, DirectColourDepthsReadAndWriteTheirBytes) {
  // Bytes are in memory order, while Color keeps red in its low byte. The bytes 0x00, 0x7C form
  // the little-endian word 0x7C00, whose top five bits are red, and read as 0x000000FF.
  struct Read {
    TPixelFormat Format;
    std::vector<uint8_t> Bytes;
    TColor Color;
  };
  const Read Reads[] = {
      {pf32bit, {0x10, 0x20, 0x30, 0xFF}, 0x00102030},  // the fourth byte is ignored
      {pf24bit, {0x10, 0x20, 0x30}, 0x00102030},
      {pf15bit, {0xFF, 0x7F}, 0x00FFFFFF},
      {pf15bit, {0xFF, 0xFF}, 0x00FFFFFF},  // bit 15 is ignored
      {pf15bit, {0x00, 0x00}, 0},
      {pf15bit, {0x00, 0x7C}, 0x000000FF},  // red in bits 10 to 14
      {pf15bit, {0x1F, 0x00}, 0x00FF0000},
      {pf16bit, {0xFF, 0xFF}, 0x00FFFFFF},
      {pf16bit, {0x00, 0x00}, 0},
      {pf16bit, {0x00, 0xF8}, 0x000000FF},
      {pf16bit, {0xE0, 0x07}, 0x0000FF00},
      {pf16bit, {0x1F, 0x00}, 0x00FF0000},
  };
  for (const Read& C : Reads) {
    SCOPED_TRACE(testing::Message() << "read format " << int(C.Format) << " " << std::hex
                                    << C.Color);
    auto Bitmap = MakeBitmap(C.Format, 3, 2);
    const int Size = BytesPerPixel(C.Format);
    // Size bytes into row 1 is where pixel (1, 1) starts. The rest of the bitmap stays zero, so
    // the reads of (0, 1) and (1, 0) below give a non-zero value if an accessor takes the wrong
    // column or row.
    std::memcpy(Bitmap->ScanLine(1) + Size, C.Bytes.data(), C.Bytes.size());
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    EXPECT_EQ(Pixels.GetPixel(1, 1), C.Color);
    EXPECT_EQ(Pixels.GetPixel(0, 1), 0u);
    EXPECT_EQ(Pixels.GetPixel(1, 0), 0u);
  }

  struct Write {
    TPixelFormat Format;
    TColor Color;
    std::vector<uint8_t> Bytes;
  };
  // Traced for 0x000C0C0C: at 15 bits each channel becomes 0x0C >> 3 = 1, the word is 0x0421 and
  // the bytes are 0x21, 0x04. At 16 bits green becomes 0x0C >> 2 = 3, giving 0x0861. In the 32-bit
  // cases the fourth byte is written as zero, whatever the colour's high byte holds.
  const Write Writes[] = {
      {pf32bit, 0x00102030, {0x10, 0x20, 0x30, 0x00}},
      {pf32bit, 0xFF102030, {0x10, 0x20, 0x30, 0x00}},
      {pf24bit, 0x00102030, {0x10, 0x20, 0x30}},
      {pf15bit, 0x00FFFFFF, {0xFF, 0x7F}},
      {pf15bit, 0x00070707, {0x00, 0x00}},  // the low three bits of each channel are dropped
      {pf15bit, 0x000C0C0C, {0x21, 0x04}},
      {pf15bit, 0x000000FF, {0x00, 0x7C}},
      {pf16bit, 0x00FFFFFF, {0xFF, 0xFF}},
      {pf16bit, 0x00070707, {0x20, 0x00}},  // green keeps a sixth bit
      {pf16bit, 0x000C0C0C, {0x61, 0x08}},
      {pf16bit, 0x0000FF00, {0xE0, 0x07}},
  };
  for (const Write& C : Writes) {
    SCOPED_TRACE(testing::Message() << "write format " << int(C.Format) << " " << std::hex
                                    << C.Color);
    auto Bitmap = MakeBitmap(C.Format, 3, 2);
    const int RowBytes = Bitmap->BytesPerRow();
    // Rows are stored bottom-up, so row 1 has the lower address and a fill of two rows starting
    // there covers the whole bitmap. Starting at ScanLine(0) would run past its end.
    std::memset(Bitmap->ScanLine(1), 0xAA, size_t(RowBytes) * 2);
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    Pixels.SetPixel(1, 1, C.Color);
    const int Size = BytesPerPixel(C.Format);
    std::vector<uint8_t> Expected(size_t(RowBytes) * 2, 0xAA);  // bottom row (1) first
    std::copy(C.Bytes.begin(), C.Bytes.end(), Expected.begin() + Size);
    // Comparing both rows whole, not just the written pixel, catches a write that is one byte too
    // long or lands in the other row.
    const std::vector<uint8_t> Stored(Bitmap->ScanLine(1), Bitmap->ScanLine(1) + RowBytes * 2);
    EXPECT_EQ(Stored, Expected);
  }
}

// Every 5-bit and every 6-bit level gets a pixel of its own, which is why the bitmaps are 32 and
// 64 wide. The expected values come from a multiply and shift: level 1 gives 135263 >> 14 = 8,
// level 16 gives 132 and level 31 gives 255.
TEST(QuickPixels, ChannelWideningMatchesItsMultiplyForm) {
  auto Bitmap15 = MakeBitmap(pf15bit, 32, 2);
  auto Bitmap16 = MakeBitmap(pf16bit, 64, 2);
  TQuickPixels Pixels15, Pixels16;
  Pixels15.Attach(*Bitmap15);
  Pixels16.Attach(*Bitmap16);
  // All three channels hold the same level, so one widened byte repeated three times is the
  // expected colour: V = 1 is stored as 0x0421 and must read as 0x00080808.
  for (unsigned V = 0; V < 32; ++V) {
    const unsigned Word = (V << 10) | (V << 5) | V;
    Bitmap15->ScanLine(0)[2 * V] = uint8_t(Word);
    Bitmap15->ScanLine(0)[2 * V + 1] = uint8_t(Word >> 8);
    const TColor Wide = (V * 135263) >> 14;
    EXPECT_EQ(Pixels15.GetPixel(int(V), 0), Wide | (Wide << 8) | (Wide << 16)) << "v " << V;
  }
  for (unsigned G = 0; G < 64; ++G) {
    // Red rises while blue falls, and since they add up to 31 they are never equal, so an accessor
    // that swaps the two fails at every G.
    const unsigned Red = G >> 1, Blue = 31 - (G >> 1);
    const unsigned Word = (Red << 11) | (G << 5) | Blue;
    Bitmap16->ScanLine(1)[2 * G] = uint8_t(Word);
    Bitmap16->ScanLine(1)[2 * G + 1] = uint8_t(Word >> 8);
    // Green has twice as many levels, hence the shift by one bit more. Level 62 already reaches
    // 255; the 260 computed for 63 would not fit in a byte and would spill into blue, so it is
    // held at 255.
    const TColor Green = G == 63 ? 255 : (G * 135263) >> 15;  // the formula gives 260 there
    const TColor Expected =
        ((Red * 135263) >> 14) | (Green << 8) | (((Blue * 135263) >> 14) << 16);
    EXPECT_EQ(Pixels16.GetPixel(int(G), 1), Expected) << "g " << G;
  }
}

// Raw indices show the bit and nibble order: pixel 0 is a byte's most significant bit or high
// nibble. Writes keep the other pixels of the byte.
TEST(QuickPixels, OneAndFourBitPixelsSitInByteOrder) {
  // Both bytes start as Fill, and Byte0 and Byte1 are what they must hold after the write.
  // ReadBack is separate from Index because a 1-bit pixel written with 2 reads back as 1.
  struct Case {
    TPixelFormat Format;
    uint8_t Fill;
    int X;
    TColor Index;
    uint8_t Byte0, Byte1;
    TColor ReadBack;
  };
  // The fills of 0xFF show that a write also clears bits: pixel 3 of a 1-bit row is bit 0x10, so
  // writing 0 leaves 0xEF. At 4 bits pixel 2 is the high nibble of the second byte, so writing 3
  // turns 0xFF into 0x3F.
  const Case Cases[] = {
      {pf1bit, 0x00, 0, 1, 0x80, 0x00, 1}, {pf1bit, 0x00, 7, 1, 0x01, 0x00, 1},
      {pf1bit, 0x00, 8, 1, 0x00, 0x80, 1}, {pf1bit, 0xFF, 3, 0, 0xEF, 0xFF, 0},
      {pf1bit, 0x00, 5, 2, 0x04, 0x00, 1},  // any index but 0 sets the bit
      {pf4bit, 0x00, 0, 0xA, 0xA0, 0x00, 0xA}, {pf4bit, 0x00, 1, 5, 0x05, 0x00, 5},
      {pf4bit, 0xFF, 2, 3, 0xFF, 0x3F, 3},  {pf4bit, 0xFF, 3, 0, 0xFF, 0xF0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(C.Format) << " x " << C.X);
    auto Bitmap = MakeBitmap(C.Format, 16, 2);
    uint8_t* Row = Bitmap->ScanLine(1);
    Row[0] = Row[1] = C.Fill;
    TQuickPixels Pixels;
    // Set before Attach, because the flag decides which accessor pair the binding picks.
    Pixels.RawIndices = true;
    Pixels.Attach(*Bitmap);
    Pixels.SetPixel(C.X, 1, C.Index);
    EXPECT_EQ(Row[0], C.Byte0);
    EXPECT_EQ(Row[1], C.Byte1);
    EXPECT_EQ(Pixels.GetPixel(C.X, 1), C.ReadBack);
  }
}

// The bitmaps carry their grey ramps (1 bit: black, white; 4 bits: n x 17; 8 bits: n).
TEST(QuickPixels, PalettedDepthsReadEntriesAndWriteNearestIndices) {
  struct Read {
    TPixelFormat Format;
    uint8_t Byte;
    int X;
    TColor Color;
  };
  // 0x40 is binary 01000000, so pixel 0 is black and pixel 1 white. 0x3C splits into nibbles 3 and
  // 12, whose greys are 3 x 17 = 0x33 and 12 x 17 = 0xCC.
  const Read Reads[] = {
      {pf1bit, 0x40, 0, 0x00000000}, {pf1bit, 0x40, 1, 0x00FFFFFF},
      {pf4bit, 0x3C, 0, 0x00333333}, {pf4bit, 0x3C, 1, 0x00CCCCCC},
      {pf8bit, 0x40, 0, 0x00404040},
  };
  for (const Read& C : Reads) {
    SCOPED_TRACE(testing::Message() << "read format " << int(C.Format) << " x " << C.X);
    auto Bitmap = MakeBitmap(C.Format, 2, 2);
    Bitmap->ScanLine(0)[0] = C.Byte;
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    EXPECT_EQ(Pixels.GetPixel(C.X, 0), C.Color);
  }

  struct Write {
    TPixelFormat Format;
    int X;
    TColor Color;
    // Points at a raw index reader, called directly below on an accessor bound for colours. This
    // checks the index that was stored, not the colour it translates to.
    TGet ReadIndex;
    TColor Index;
  };
  // 0x80 is 127 away from white and 128 from black, so it goes to index 1, and 0x7F goes the other
  // way. Grey 32 is 2 away from 34 (index 2) and 15 from 17. 0x00414040 differs from entry 0x40 in
  // one channel but from entry 0x41 in two.
  const Write Writes[] = {
      {pf1bit, 1, 0x00808080, &TQuickPixels::GetIndex1, 1},
      {pf1bit, 1, 0x007F7F7F, &TQuickPixels::GetIndex1, 0},
      {pf4bit, 0, 0x00202020, &TQuickPixels::GetIndex4, 2},
      {pf4bit, 1, 0x00FFFFF0, &TQuickPixels::GetIndex4, 15},
      {pf8bit, 1, 0x00414040, &TQuickPixels::GetIndex8, 0x40},
  };
  for (const Write& C : Writes) {
    SCOPED_TRACE(testing::Message() << "write format " << int(C.Format) << " " << std::hex
                                    << C.Color);
    auto Bitmap = MakeBitmap(C.Format, 2, 2);
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    Pixels.SetPixel(C.X, 1, C.Color);
    EXPECT_EQ((Pixels.*C.ReadIndex)(C.X, 1), C.Index);
    // The bitmap is two pixels wide, so 1 - X is the neighbour, which must still hold index 0.
    EXPECT_EQ((Pixels.*C.ReadIndex)(1 - C.X, 1), 0u);
  }

  // Entries come whole from the bitmap's own palette, flags in the high byte.
  auto Bitmap = MakeBitmap(pf8bit, 2, 2);
  TLogPalette Log{};
  Log.palVersion = 0x0300;
  Log.palNumEntries = 8;
  Log.palPalEntry[7] = {0x11, 0x22, 0x33, 0x01};
  // The palette goes in before Attach, since a binding takes a palette of its own. Entry 7 holds
  // red 0x11, green 0x22, blue 0x33 and flags 0x01, which read as 0x01332211.
  Bitmap->SetPalette(CreatePalette(&Log));
  Bitmap->ScanLine(0)[1] = 7;
  TQuickPixels Pixels;
  Pixels.Attach(*Bitmap);
  EXPECT_EQ(Pixels.GetPixel(1, 0), 0x01332211u);
}

// Only the last colour is remembered, and a new binding forgets it.
TEST(QuickPixels, RepeatedColourSearchesThePaletteOnce) {
  for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit}) {
    SCOPED_TRACE(int(Format));
    auto Bitmap = MakeBitmap(Format, 8, 2);
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    EXPECT_EQ(Pixels.LastColor(), EmptyColorCache);
    // The search counter is shared by all accessors and keeps running across tests, so only
    // differences from this starting value mean anything.
    const uint64_t Start = NearestPaletteIndexSearchCount();
    const auto Searches = [&] { return NearestPaletteIndexSearchCount() - Start; };
    Pixels.SetPixel(0, 0, 0x00FFFFFF);
    Pixels.SetPixel(1, 0, 0x00FFFFFF);
    EXPECT_EQ(Searches(), 1u);
    // Black pushes white out of the one-colour cache, so the return to white is searched again:
    // one search so far, plus one for black and one for white, makes three.
    Pixels.SetPixel(2, 0, 0x00000000);
    Pixels.SetPixel(3, 0, 0x00FFFFFF);
    EXPECT_EQ(Searches(), 3u);
    // Pixel 1 was written from the cache and pixel 3 after a search; both must have received the
    // index of white.
    EXPECT_EQ(Pixels.GetPixel(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(Pixels.GetPixel(3, 0), 0x00FFFFFFu);
    Pixels.Attach(*Bitmap);
    Pixels.SetPixel(4, 0, 0x00FFFFFF);
    EXPECT_EQ(Searches(), 4u);
  }
}

TEST(QuickPixels, RawIndicesPassBytesWithoutSearching) {
  auto Bitmap = MakeBitmap(pf8bit, 2, 2);
  Bitmap->ScanLine(0)[0] = 0xC3;
  TQuickPixels Pixels;
  Pixels.RawIndices = true;
  Pixels.Attach(*Bitmap);
  EXPECT_EQ(Pixels.GetPixel(0, 0), 0xC3u);
  const uint64_t Searches = NearestPaletteIndexSearchCount();
  // A raw 8-bit write keeps only the low byte of the value, so 0x1234 is stored as 0x34.
  Pixels.SetPixel(1, 0, 0x1234);
  EXPECT_EQ(Bitmap->ScanLine(0)[1], 0x34);
  EXPECT_EQ(NearestPaletteIndexSearchCount(), Searches);
}

// No bitmap is attached here: SetPixelAccess alone picks the pair from the depth and RawIndices.
// The flag matters only up to 8 bits; 32 bits is tried both ways and must give the same pair.
TEST(QuickPixels, SetPixelAccessBindsOnePairPerDepth) {
  struct Case {
    int Bits;
    bool Raw;
    TGet Get;
    TSet Set;
  };
  const Case Cases[] = {
      {1, false, &TQuickPixels::GetPixel1, &TQuickPixels::SetPixel1},
      {1, true, &TQuickPixels::GetIndex1, &TQuickPixels::SetIndex1},
      {4, false, &TQuickPixels::GetPixel4, &TQuickPixels::SetPixel4},
      {4, true, &TQuickPixels::GetIndex4, &TQuickPixels::SetIndex4},
      {8, false, &TQuickPixels::GetPixel8, &TQuickPixels::SetPixel8},
      {8, true, &TQuickPixels::GetIndex8, &TQuickPixels::SetIndex8},
      {15, true, &TQuickPixels::GetPixel15, &TQuickPixels::SetPixel15},
      {16, true, &TQuickPixels::GetPixel16, &TQuickPixels::SetPixel16},
      {24, true, &TQuickPixels::GetPixel24, &TQuickPixels::SetPixel24},
      {32, true, &TQuickPixels::GetPixel32, &TQuickPixels::SetPixel32},
      {32, false, &TQuickPixels::GetPixel32, &TQuickPixels::SetPixel32},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << (C.Raw ? " raw" : ""));
    TQuickPixels Pixels;
    EXPECT_FALSE(Pixels.GetPixel);
    EXPECT_FALSE(Pixels.SetPixel);
    Pixels.RawIndices = C.Raw;
    Pixels.SetPixelAccess(C.Bits);
    EXPECT_EQ(Pixels.BitsPerPixel(), C.Bits);
    EXPECT_TRUE(Pixels.GetPixel.Method == C.Get);
    EXPECT_TRUE(Pixels.SetPixel.Method == C.Set);
    EXPECT_EQ(Pixels.GetPixel.Object, &Pixels);
    EXPECT_EQ(Pixels.SetPixel.Object, &Pixels);

    Pixels.SetPixelAccess(12);  // stored, binding kept
    EXPECT_EQ(Pixels.BitsPerPixel(), 12);
    EXPECT_TRUE(Pixels.GetPixel.Method == C.Get);
  }
}

// However the layout was made, the three layouts the toolkit names report their format and bind
// through it; every other layout is pfCustom and is classified from its DIB section. 32 bits
// with bit fields is accepted only with the masks the 32-bit accessors read (red 0x00FF0000,
// green 0x0000FF00, blue 0x000000FF).
TEST(QuickPixels, CustomLayoutsAreClassifiedFromTheirSection) {
  struct Case {
    int Bits;
    uint32_t Compression;
    uint32_t Red, Green, Blue;
    TPixelFormat Format;
    int Depth;  // 0: refused
  };
  // The reported format and the bound depth are separate results: 5-5-5 given by bit fields
  // reports pfCustom yet binds as 15 bits, while the same layout as plain BI_RGB reports pf15bit.
  // The last row carries the green mask of 5-6-5 and must still be refused, because the
  // compression rules it out first.
  const Case Cases[] = {
      {16, BI_RGB, 0, 0, 0, pf15bit, 15},
      {16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F, pf16bit, 16},
      {16, BI_BITFIELDS, 0x7C00, 0x03E0, 0x001F, pfCustom, 15},
      {16, BI_BITFIELDS, 0x0F00, 0x00F0, 0x000F, pfCustom, 0},
      {32, BI_RGB, 0, 0, 0, pf32bit, 32},
      {32, BI_BITFIELDS, 0x00FF0000, 0x0000FF00, 0x000000FF, pfCustom, 32},
      {32, BI_BITFIELDS, 0x000000FF, 0x0000FF00, 0x00FF0000, pfCustom, 0},  // red, blue swapped
      {32, BI_BITFIELDS, 0x000000FF, 0x00FF0000, 0x0000FF00, pfCustom, 0},  // green in byte 2
      {32, BI_BITFIELDS, 0x3FF00000, 0x000FFC00, 0x000003FF, pfCustom, 0},  // 10-10-10
      {24, BI_RGB, 0, 0, 0, pf24bit, 24},
      {24, BI_BITFIELDS, 0xFF0000, 0xFF00, 0xFF, pfCustom, 0},
      {12, BI_RGB, 0, 0, 0, pfCustom, 0},
      {8, 1, 0, 0, 0, pfCustom, 0},           // run-length compressed
      {16, 1, 0, 0x07E0, 0, pfCustom, 0},     // compressed
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Bits << " bits, compression " << C.Compression
                                    << ", green mask " << std::hex << C.Green);
    auto Bitmap = MakeCustomBitmap(C.Bits, C.Compression, C.Red, C.Green, C.Blue);
    EXPECT_EQ(Bitmap->PixelFormat(), C.Format);
    TQuickPixels Pixels;
    if (C.Depth == 0) {
      EXPECT_EQ(AttachFailure(Pixels, *Bitmap), "Bitmap format is not supported");
      continue;
    }
    Pixels.Attach(*Bitmap);
    EXPECT_EQ(Pixels.BitsPerPixel(), C.Depth);
    EXPECT_EQ(Pixels.PixelFormat(), C.Format);
    Pixels.SetPixel(2, 1, 0x000000FF);  // red lands where the layout keeps red
    EXPECT_EQ(Pixels.GetPixel(2, 1), 0x000000FFu);
  }
}

// A refused bitmap is described in full, but the rows, palette and accessors of the previous
// binding (or none) stay.
TEST(QuickPixels, UnsupportedFormatFailsLeavingThePreviousBinding) {
  struct Failing {
    const char* Name;
    // A factory rather than a bitmap, so that each round of the outer loop gets a fresh one.
    std::function<std::unique_ptr<TBitmap>()> Make;
    TPixelFormat Format;
  };
  // The unreadable case uses the very masks that the 32-bit accessors accept, so its refusal can
  // come only from the description that cannot be read. The sizes differ from the 2 x 2 of the
  // earlier binding, which shows that Width and Height are updated.
  const Failing Failings[] = {
      {"device", [] { return MakeBitmap(pfDevice, 5, 4); }, pfDevice},
      {"unreadable custom",
       [] {
         auto Bitmap = MakeCustomBitmap(32, BI_BITFIELDS, 0x00FF0000, 0x0000FF00, 0x000000FF);
         Bitmap->SetDescriptionReadable(false);
         return Bitmap;
       },
       pfCustom},
      {"12-bit custom", [] { return MakeCustomBitmap(12, BI_RGB, 0, 0, 0); }, pfCustom},
  };
  for (TPixelFormat Previous : {pfDevice, pf32bit, pf8bit}) {  // pfDevice: never bound
    for (const Failing& F : Failings) {
      SCOPED_TRACE(testing::Message() << F.Name << " after format " << int(Previous));
      // Declared before Pixels so that it is destroyed after it. It must also outlive the refused
      // Attach, because the kept accessors still read its rows.
      std::unique_ptr<TBitmap> Old;
      TQuickPixels Pixels;
      if (Previous != pfDevice) {
        Old = MakeBitmap(Previous, 2, 2);
        // This is pixel (0, 1), marked so that the reads at the end can tell that the earlier rows
        // are still in use.
        Old->ScanLine(1)[0] = 0x80;  // 32-bit blue 0x80; 8-bit grey 0x80
        Pixels.Attach(*Old);
      }
      // Copies of the binding taken before the refused Attach, to be compared member by member
      // afterwards. For an accessor never bound they record the unbound state.
      const TGetPixelMethod Get = Pixels.GetPixel;
      const TSetPixelMethod Set = Pixels.SetPixel;
      uint8_t* const Row0 = Pixels.ScanLine0();
      const int RowStep = Pixels.RowStep();
      const HPALETTE Palette = Pixels.Palette();

      auto New = F.Make();
      EXPECT_EQ(AttachFailure(Pixels, *New), "Bitmap format is not supported");
      EXPECT_EQ(Pixels.Bitmap(), New.get());
      EXPECT_EQ(Pixels.Width(), New->Width());
      EXPECT_EQ(Pixels.Height(), New->Height());
      EXPECT_EQ(Pixels.PixelFormat(), F.Format);
      EXPECT_EQ(Pixels.BitsPerPixel(), 0);
      EXPECT_EQ(Pixels.ScanLine0(), Row0);
      EXPECT_EQ(Pixels.RowStep(), RowStep);
      EXPECT_EQ(Pixels.Palette(), Palette);
      EXPECT_TRUE(Pixels.GetPixel.Method == Get.Method);
      EXPECT_TRUE(Pixels.SetPixel.Method == Set.Method);
      // After the refusal Bitmap() names the new bitmap, but pixel reads still go to the old one's
      // memory: 0x80 in the first byte reads as blue at 32 bits and as entry 0x80 of the grey ramp
      // at 8 bits.
      if (Previous == pf32bit) {
        EXPECT_EQ(Pixels.GetPixel(0, 1), 0x00800000u);
      } else if (Previous == pf8bit) {
        EXPECT_EQ(Pixels.GetPixel(0, 1), 0x00808080u);
      } else {
        EXPECT_FALSE(Pixels.GetPixel);
      }
    }
  }
}

TEST(QuickPixels, AttachRecordsTheRowsAndNeedsTwoOfThem) {
  auto Bitmap = MakeBitmap(pf32bit, 3, 4);
  TQuickPixels Pixels;
  Pixels.Attach(*Bitmap);
  EXPECT_EQ(Pixels.ScanLine0(), Bitmap->ScanLine(0));
  // The step is the distance from row 0 to row 1, negative because the rows are stored bottom-up.
  // It takes two rows to measure.
  EXPECT_EQ(Pixels.RowStep(), Bitmap->ScanLine(1) - Bitmap->ScanLine(0));
  EXPECT_LT(Pixels.RowStep(), 0);
  EXPECT_EQ(Pixels.Width(), 3);
  EXPECT_EQ(Pixels.Height(), 4);
  EXPECT_EQ(Pixels.PixelFormat(), pf32bit);

  // A bitmap of height 1 lacks row 1 and one of height 0 lacks both. The failure is an
  // ERangeError, not the EAssertionFailed of a refused format, so AttachFailure would not catch
  // it.
  for (int Height : {1, 0}) {
    SCOPED_TRACE(Height);
    auto Short = MakeBitmap(pf32bit, 3, Height);
    TQuickPixels ShortPixels;
    try {
      ShortPixels.Attach(*Short);
      ADD_FAILURE() << "attached";
    } catch (const ERangeError& Error) {
      EXPECT_STREQ(Error.what(), "Scan line index out of range");
    }
  }
}

// With TrackChanges a change of pixels keeps the binding (the colour cache survives) and a
// change of size or format binds again (the cache is emptied, the new shape recorded).
TEST(QuickPixels, TrackedBitmapRebindsOnlyWhenItsShapeChanges) {
  struct Case {
    const char* Name;
    std::function<void(TBitmap&)> Change;
    bool Rebinds;
  };
  // Each shape change leaves a bitmap that can still be bound: height 3 keeps the two rows a
  // binding needs, and 4 bits is a supported depth. Setting the palette changes neither size nor
  // format, so it counts as a change of pixels.
  const Case Cases[] = {
      {"pixels", [](TBitmap& B) { B.Changed(); }, false},
      {"palette", [](TBitmap& B) { B.SetPalette(nullptr); }, false},
      {"width", [](TBitmap& B) { B.SetWidth(5); }, true},
      {"height", [](TBitmap& B) { B.SetHeight(3); }, true},
      {"format", [](TBitmap& B) { B.SetPixelFormat(pf4bit); }, true},
  };
  for (bool Track : {true, false}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << C.Name << (Track ? " tracked" : " untracked"));
      auto Bitmap = MakeBitmap(pf8bit, 4, 2);
      int OtherHandlerCalls = 0;
      // Installed before Attach, so a tracking accessor replaces it and it is never called.
      // Without tracking it stays and must see exactly one call for the change.
      Bitmap->OnChange = [&](void*) { ++OtherHandlerCalls; };
      TQuickPixels Pixels;
      Pixels.TrackChanges = Track;
      Pixels.Attach(*Bitmap);
      // Puts white into the colour cache as a marker: finding it afterwards means the binding was
      // kept, finding EmptyColorCache means it was made again.
      Pixels.SetPixel(0, 0, 0x00FFFFFF);
      C.Change(*Bitmap);

      const bool Rebound = Track && C.Rebinds;
      EXPECT_EQ(OtherHandlerCalls, Track ? 0 : 1);  // the hook replaces the old handler
      EXPECT_EQ(Pixels.LastColor(), Rebound ? EmptyColorCache : 0x00FFFFFFu);
      // Without a rebinding the accessor keeps the old shape even where the bitmap has changed:
      // after SetWidth(5) an untracked one still reports 4.
      EXPECT_EQ(Pixels.Width(), Rebound ? Bitmap->Width() : 4);
      EXPECT_EQ(Pixels.Height(), Rebound ? Bitmap->Height() : 2);
      EXPECT_EQ(Pixels.PixelFormat(), Rebound ? Bitmap->PixelFormat() : pf8bit);
      // Only a new binding has to match the bitmap's present rows. After an untracked change of
      // shape the recorded pointer belongs to the old layout, so no pixel is read through it here.
      if (Rebound) {
        EXPECT_EQ(Pixels.ScanLine0(), Bitmap->ScanLine(0));
      }
    }
  }
}

// The hook stays on the bitmap after the accessor is gone and must then do nothing.
TEST(QuickPixels, HookOfADestroyedAccessorIsHarmless) {
  auto Bitmap = MakeBitmap(pf32bit, 4, 2);
  {
    TQuickPixels Pixels;
    Pixels.TrackChanges = true;
    Pixels.Attach(*Bitmap);
  }
  // Without a hook still in place the changes below would prove nothing, so the test stops here if
  // it is gone.
  ASSERT_TRUE(Bitmap->OnChange);
  // Both changes are of the kind that makes a live tracking accessor bind again, so they drive the
  // hook down the path that would reach the destroyed object.
  Bitmap->SetWidth(6);
  Bitmap->SetPixelFormat(pf8bit);
  EXPECT_EQ(Bitmap->Width(), 6);
}

TEST(QuickPixels, OwnsOnePaletteAndReleasesIt) {
  auto Bitmap = MakeBitmap(pf8bit, 2, 2);
  auto Deep = MakeBitmap(pf24bit, 2, 2);
  // Counted after both bitmaps exist, so that palettes they hold are part of the baseline and only
  // the accessor's own shows as a difference.
  const size_t Live = LivePaletteCount();
  {
    TQuickPixels Pixels;
    Pixels.Attach(*Bitmap);
    // Binding again must release the palette of the first binding; otherwise the count would be
    // Live + 2.
    Pixels.Attach(*Bitmap);
    EXPECT_EQ(LivePaletteCount(), Live + 1);
    // A 24-bit bitmap needs no palette, so this binding must drop the one held and leave a null
    // handle.
    Pixels.Attach(*Deep);
    EXPECT_EQ(Pixels.Palette(), nullptr);
    EXPECT_EQ(LivePaletteCount(), Live);
    // Takes a palette once more, so that the destructor has one to release when the scope ends.
    Pixels.Attach(*Bitmap);
  }
  EXPECT_EQ(LivePaletteCount(), Live);
}
