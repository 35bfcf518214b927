// The lane walk at every width against the plain one, on running values that its guesses miss:
// binade edges, zero crossings, ties, denormals, huge and non-finite values; blocks cut short at
// either end of a span, and u/w and v/w brought up over hidden stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "platform/bitmap.h"
#include "renderer/column_walk.h"
#include "renderer/textures.h"
#include "testkit/bitmaps.h"

namespace {

constexpr int32_t Columns = 96;

struct TWalkResult {
  std::vector<float> Depth;
  std::vector<uint32_t> Colour;  // plane 0 then plane 1
  int32_t Drawn;
};

struct ColumnWalkFixture : ::testing::Test {
  void SetUp() override {
    ReleaseTextures();
    auto Bitmap = Fixtures::MakeBitmap(pf32bit, 8, 4);
    for (int32_t Y = 0; Y < 4; ++Y)
      for (int32_t X = 0; X < 8; ++X) {
        const uint8_t Texel[4] = {uint8_t(X), uint8_t(Y), 77, 0xA5};
        std::memcpy(Bitmap->ScanLine(Y) + 4 * X, Texel, 4);
      }
    AddTexture(std::move(Bitmap));
  }
  void TearDown() override { ReleaseTextures(); }

  // Walks Count columns from column Start (Step +1 or -1) over a row whose depths are Before,
  // the running values R standing Skipped columns before the first. The walk has the whole row
  // to read and write back: every column beside the span must come out as it was.
  static TWalkResult Walk(TColumnWalk Kind, const TRunning& R, int32_t Skipped, int32_t Start,
                          int32_t Step, int32_t Count, const std::vector<float>& Before) {
    TWalkResult Out{Before, std::vector<uint32_t>(2 * Columns), 0};
    for (int32_t X = 0; X < Columns; ++X) {
      Out.Colour[size_t(X)] = 0x12340000u + uint32_t(X);
      Out.Colour[size_t(Columns + X)] = 0x9ABC0000u + uint32_t(X);
    }
    const int32_t Room = Step > 0 ? Columns - Start : Start + 1;
    const TCursor C{Out.Depth.data() + Start, Out.Colour.data() + Start, Columns, Step, Room};
    Out.Drawn = ColumnWalkOf(Kind)(R, Skipped, C, Count, TextureTexels[0]);
    return Out;
  }
};

bool SameBits(float A, float B) { return std::bit_cast<uint32_t>(A) == std::bit_cast<uint32_t>(B); }

void ExpectSame(const TWalkResult& Plain, const TWalkResult& Lanes, const std::string& What) {
  EXPECT_EQ(Plain.Drawn, Lanes.Drawn) << What;
  for (int32_t X = 0; X < Columns; ++X) {
    ASSERT_TRUE(SameBits(Plain.Depth[X], Lanes.Depth[X])) << What << " column " << X;
    ASSERT_EQ(Plain.Colour[X], Lanes.Colour[X]) << What << " column " << X;
    ASSERT_EQ(Plain.Colour[Columns + X], Lanes.Colour[Columns + X]) << What << " column " << X;
  }
}

}  // namespace

TEST_F(ColumnWalkFixture, EveryWalkGivesThePlainWalksPixelsDepthsAndCounts) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Tiny = std::numeric_limits<float>::denorm_min();
  // Starts and steps of u/w or v/w (texel addresses run 0..1 and beyond) that cross binades,
  // zero and texture edges within a few columns.
  const float Values[][2] = {
      {0.0f, 0.0125f},   {0.125f, -0.0031f}, {0.0625f, 0.0009765625f}, {1.0f, -0.0078125f},
      {-0.01f, 0.0005f}, {0.3f, -0.0125f},   {4194304.0f, 0.125f},       {1e-38f, -3e-40f},
      {Tiny, Tiny},      {0.5f, 1e-9f},      {0.5f, 0.0f},               {-0.0f, 0.0f},
      {1.0f, 3e38f},     {NaN, 0.01f},       {0.2f, Inf},                {0.9f, 0.02f},
      {1.00000012f, -1.55e-7f},  // onto a power of two from above, where the spacing halves
  };
  // 1/w: from far away to near, through the powers of two in between.
  const float Depths[][2] = {{0.0625f, 0.0009f}, {0.125f, -0.00037f}, {0.05f, 0.0f}, {0.1f, 1e-5f}};
  std::mt19937 Random(7);
  std::uniform_real_distribution<float> Prior(0.0f, 0.14f);
  std::uniform_int_distribution<int32_t> Pick(0, int32_t(std::size(Values)) - 1), Length(1, Columns);
  for (int32_t I = 0; I < 4000; ++I) {
    const auto& U = Values[Pick(Random)];
    const auto& V = Values[Pick(Random)];
    const auto& Z = Depths[Pick(Random) % 4];
    const TRunning R{U[0], V[0], Z[0], U[1], V[1], Z[1]};
    // Rows untouched, rows of scattered depths, rows where something near hides whole blocks
    // of columns between columns that draw, and rows striped with hidden and open stretches of
    // about a block (u/w and v/w catch up over each hidden one).
    std::vector<float> Before(Columns, 0.0f);
    if (I % 4 == 1)
      for (float& D : Before) D = Prior(Random);
    if (I % 4 == 2) {
      const int32_t From = Length(Random) - 1, To = Length(Random) - 1;
      std::fill(Before.begin() + std::min(From, To), Before.begin() + std::max(From, To) + 1, 1.0f);
    }
    if (I % 4 == 3) {
      const int32_t Stripe = std::array{3, 7, 8, 9, 15, 16, 17, 24}[size_t(Length(Random)) % 8];
      for (int32_t X = 0; X < Columns; ++X)
        if (X / Stripe % 2 == 0) Before[size_t(X)] = 1.0f;
    }
    const int32_t Count = Length(Random);
    const int32_t Step = I / 4 % 2 ? 1 : -1;
    // Spans that end at the row's end, where a block cut short has no room for a whole one, and
    // spans that end inside the row.
    const int32_t Gap = I / 16 % 2 ? std::uniform_int_distribution<int32_t>(0, Columns - Count)(Random) : 0;
    const int32_t Start = Step > 0 ? Columns - Count - Gap : Count - 1 + Gap;
    // Spans that begin beside the buffer: their values step through the columns outside.
    const int32_t Skipped = I / 8 % 2 ? Length(Random) : 0;
    const TWalkResult Plain = Walk(TColumnWalk::Plain, R, Skipped, Start, Step, Count, Before);
    for (TColumnWalk Kind : {TColumnWalk::Lanes4, TColumnWalk::Lanes8, TColumnWalk::Lanes16}) {
      if (Kind > BestColumnWalk()) continue;  // this processor has not got it (said below)
      ExpectSame(Plain, Walk(Kind, R, Skipped, Start, Step, Count, Before),
                 std::string(ColumnWalkName(Kind)) + " case " + std::to_string(I));
    }
  }
}

// The widths this processor lacks were not compared above: said, not passed over in silence.
TEST(ColumnWalk, EveryWidthThisBuildHasRunsHere) {
  std::string Missing;
  for (TColumnWalk Kind : {TColumnWalk::Lanes4, TColumnWalk::Lanes8, TColumnWalk::Lanes16})
    if (Kind > BestColumnWalk()) Missing += std::string(" ") + ColumnWalkName(Kind);
  if (!Missing.empty()) GTEST_SKIP() << "not compared, this processor or build has not got:" << Missing;
}
