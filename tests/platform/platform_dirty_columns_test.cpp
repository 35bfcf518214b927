// What a copy holding one image takes to hold the next: the dirty columns of both, or every
// column wherever one of the two is not known.
#include "platform/dirty_columns.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t W = 10, H = 3;
const TColumnRange All{0, W - 1};

std::vector<TColumnRange> Rows(const TDirtyColumns& Dirty, int32_t Width = W) {
  std::vector<TColumnRange> Columns;
  for (int32_t Y = 0; Y < H; ++Y) Columns.push_back(Dirty.Row(Y, Width));
  return Columns;
}

}  // namespace

// Two empty ranges are equal whatever their ends.
static bool operator==(const TColumnRange& A, const TColumnRange& B) {
  return A.Count() == B.Count() && (A.Count() == 0 || (A.Low == B.Low && A.High == B.High));
}

TEST(DirtyColumns, BothImagesDirtyColumnsOrEveryColumnWhereOneIsNotKnown) {
  const uint32_t Bits[W * H] = {};
  const TColumnRange Earlier[H] = {{2, 3}, {}, {8, 12}};
  const TColumnRange Next[H] = {{5, 6}, {}, {-3, 0}};
  const TImage Held = NumberImage(Bits, W, H, Earlier);
  const TImage Image = NumberImage(Bits, W, H, Next);
  const TImage Wider = NumberImage(Bits, W + 1, H, Earlier);
  const TImage Unknown = NumberImage(Bits, W, H, nullptr);
  const std::vector<TColumnRange> Both = {{2, 6}, {}, {0, W - 1}};  // clipped to the image
  const std::vector<TColumnRange> Every(H, All);
  struct TCase {
    const char* Name;
    TImage To;
    uint64_t From;
    std::vector<TColumnRange> Expected;
  } Cases[] = {
      {"the copy holds an earlier image", Image, Held.Number, Both},
      {"the copy holds nothing known", Image, 0, Every},
      {"the copy holds an image of another size", Image, Wider.Number, Every},
      {"the copy holds an image with no dirty columns", Image, Unknown.Number, Every},
      {"the new image has no dirty columns", Unknown, Held.Number, Every},
      {"the copy holds a number never given", Image, Unknown.Number + 1000, Every},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Rows(TDirtyColumns(Case.To, Case.From)), Case.Expected);
  }
  // A copy narrower than the image takes only what it shows.
  EXPECT_EQ(Rows(TDirtyColumns(Image, Held.Number), 4),
            (std::vector<TColumnRange>{{2, 3}, {}, {0, 3}}));
}

// Only the last few images are kept: a copy holding one long gone takes every column.
TEST(DirtyColumns, ACopyHoldingAnImageNoLongerKeptTakesEveryColumn) {
  const uint32_t Bits[W * H] = {};
  const TColumnRange Dirty[H] = {{1, 1}, {1, 1}, {1, 1}};
  const TImage Old = NumberImage(Bits, W, H, Dirty);
  TImage Last{};
  for (int I = 0; I < 64; ++I) Last = NumberImage(Bits, W, H, Dirty);
  EXPECT_EQ(Rows(TDirtyColumns(Last, Old.Number)), std::vector<TColumnRange>(H, All));
  EXPECT_EQ(Rows(TDirtyColumns(Last, Last.Number - 1)),
            std::vector<TColumnRange>(H, TColumnRange{1, 1}));
}

// Window row Y shows image row Height - 1 - Y: the rectangle and the rows handed to a copy are
// in window rows, top first, and a copy with fewer rows loses the image's bottom rows.
TEST(DirtyColumns, RowsAndRectangleAreInWindowRows) {
  const uint32_t Bits[W * H] = {};
  const TColumnRange Earlier[H] = {{}, {}, {}};
  const TColumnRange Next[H] = {{7, 8}, {}, {3, 4}};  // image row 0 is the window's bottom row
  const TImage Held = NumberImage(Bits, W, H, Earlier);
  const TImage Image = NumberImage(Bits, W, H, Next);
  const TDirtyColumns Dirty(Image, Held.Number);
  const TWindowRect Rect = Dirty.Rect(W, H);
  EXPECT_EQ(Rect.Columns, (TColumnRange{3, 8}));
  EXPECT_EQ(Rect.Rows, (TColumnRange{0, 2}));
  EXPECT_EQ(Dirty.Rect(W, 2).Rows, (TColumnRange{0, 0})) << "window row 1 copies nothing";
  // Per window row: the image row and the columns handed over (none for a row left alone).
  std::vector<int32_t> ImageRow(2, -1);
  std::vector<TColumnRange> Columns(2);
  Dirty.ForEachRow(W, 2, [&](int32_t Row, int32_t Y, TColumnRange Taken) {
    ImageRow[size_t(Y)] = Row;
    Columns[size_t(Y)] = Taken;
  });
  EXPECT_EQ(ImageRow, (std::vector<int32_t>{2, -1}));
  EXPECT_EQ(Columns, (std::vector<TColumnRange>{{3, 4}, {}}));
}
