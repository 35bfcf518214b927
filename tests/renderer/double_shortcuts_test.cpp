// The double-precision shortcuts of span filling (renderer/double_shortcuts.h) against their
// wide-format definitions, on millions of random operands and on the boundaries of each
// argument: binade edges, ties, zero, subnormals, non-finite values and the largest exponent gap
// or size a shortcut takes. The lanes' RoundedProducts (renderer/lanes.h) are checked against
// TexelIndex at every width this processor runs.
#include "renderer/double_shortcuts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some results from deliberately undefined registers and then
// warn about them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#if defined(__x86_64__) || (defined(__aarch64__) && defined(__ARM_NEON)) || defined(__wasm_simd128__)
#include "renderer/lanes.h"
#endif

namespace {

uint32_t Bits(float F) { return std::bit_cast<uint32_t>(F); }
float FromBits(uint32_t B) { return std::bit_cast<float>(B); }
float Up(float F, int Steps = 1) {
  for (int I = 0; I < Steps; ++I) F = std::nextafter(F, std::numeric_limits<float>::infinity());
  return F;
}
float Down(float F, int Steps = 1) {
  for (int I = 0; I < Steps; ++I) F = std::nextafter(F, -std::numeric_limits<float>::infinity());
  return F;
}

// Floats of every kind: any bit pattern, modest values, binade edges and their neighbours,
// zeros, subnormals and non-finite values.
class TFloats {
 public:
  explicit TFloats(uint32_t Seed) : FRandom(Seed) {}
  uint32_t Next() { return uint32_t(FRandom()); }
  float Any() { return FromBits(Next()); }
  float Modest() { return std::ldexp(float(Next() % (1 << 24)) / float(1 << 24), int(Next() % 12) - 8); }
  float Special() {
    static const float Values[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.5f, 2.0f, 0.05f};
    return Values[Next() % std::size(Values)];
  }
  float Edge() {  // a power of two, or a float a few steps from one
    const float Power = std::ldexp(1.0f, int(Next() % 60) - 40);
    const int Steps = int(Next() % 3);
    return Next() % 2 ? Up(Power, Steps) : Down(Power, Steps);
  }
  float Mixed() {
    switch (Next() % 5) {
      case 0: return Any();
      case 1: return Special();
      case 2: return Edge();
      default: return Modest();
    }
  }

 private:
  std::mt19937 FRandom;
};

// ---- span steps -------------------------------------------------------------------------------

void ExpectSpanStep(float A, float B, int32_t N) {
  const float Got = SpanStep(A, B, N), Want = SpanStepWide(A, B, N);
  if (std::isnan(Want)) {
    ASSERT_TRUE(std::isnan(Got)) << A << " " << B << " / " << N;
    return;
  }
  ASSERT_EQ(Bits(Got), Bits(Want)) << std::hexfloat << "(" << A << " - " << B << ") / " << N;
}

TEST(DoubleShortcuts, SpanStepIsTheWideQuotient) {
  TFloats F(11);
  for (int I = 0; I < 1000000 && !HasFatalFailure(); ++I) {
    const int32_t N = I % 3 ? int32_t(F.Next() % 2048) + 1 : int32_t(F.Next() % 0x7FFFFFFF) + 1;
    const float A = F.Mixed();
    float B;
    switch (I % 4) {
      case 0: B = F.Mixed(); break;
      case 1: B = Up(A, int(F.Next() % 5)); break;  // near neighbours: x small and exact
      default: {  // exponent gaps around the largest the shortcut takes (29)
        const int Gap = 26 + int(F.Next() % 7);
        const int Exponent = std::isfinite(A) && A != 0.0f ? std::ilogb(A) : 0;
        B = std::ldexp(1.0f + float(F.Next() % (1 << 23)) / float(1 << 23), Exponent - Gap);
        if (F.Next() % 2) B = -B;
      }
    }
    ExpectSpanStep(A, B, N);
    ExpectSpanStep(B, A, N);
  }
}

// Quotients aimed at points halfway between two floats: x = A - B made as near as floats allow
// to m N for a halfway point m, and its neighbours.
TEST(DoubleShortcuts, SpanStepNearHalfwayPoints) {
  TFloats F(12);
  for (int I = 0; I < 500000 && !HasFatalFailure(); ++I) {
    const float Low = F.Modest();
    const double Halfway = (double(Low) + double(Up(Low))) / 2;
    const int32_t N = int32_t(F.Next() % (1 << 20)) + 1;
    const double X = Halfway * N;  // exact: 25 + 20 bits
    const float A = float(X);
    const float B = float(double(A) - X);
    for (int Step = -2; Step <= 2; ++Step) ExpectSpanStep(A, Step < 0 ? Down(B, -Step) : Up(B, Step), N);
  }
  // Exactly halfway: x / N = m with x small, and the largest spans.
  ExpectSpanStep(1.5f * 0x1p-23f + 1.0f, 1.0f, 3);
  ExpectSpanStep(0.0f, -0.0f, 5);
  ExpectSpanStep(-0.0f, 0.0f, 5);
  ExpectSpanStep(3e38f, -3e38f, 1);
  ExpectSpanStep(std::numeric_limits<float>::denorm_min(), 0.0f, 2);
  ExpectSpanStep(1.0f, 0x1p-29f, 0x7FFFFFFF);
}

// ---- the hidden test --------------------------------------------------------------------------

void ExpectHidden(float Depth, float Z) {
  ASSERT_EQ(HiddenBy(Depth, Z), HiddenByWide(Depth, Z)) << std::hexfloat << Depth << " " << Z;
}

TEST(DoubleShortcuts, HiddenByIsTheWideComparison) {
  TFloats F(13);
  for (int I = 0; I < 500000 && !HasFatalFailure(); ++I) {
    const float Z = I % 4 == 0 ? F.Mixed() : F.Modest();
    ExpectHidden(F.Mixed(), Z);
    // Depth about Z + 0.05, a few floats either side of the boundary.
    const float Depth = float(double(Z) + 0.05);
    for (int Step = -3; Step <= 3; ++Step) ExpectHidden(Step < 0 ? Down(Depth, -Step) : Up(Depth, Step), Z);
  }
  // Where the double test would be wrong: values so large that a 64-bit rounding of Depth - 0.05
  // gives Depth back (Depth = Z is hidden in the wide format), and the limit of the shortcut.
  for (const float Big : {0x1p62f, 0x1p60f, 0x1p40f, 65536.0f, Down(65536.0f), 1e30f}) {
    ExpectHidden(Big, Big);
    ExpectHidden(Big, Down(Big));
    ExpectHidden(Big + 0.05f, Big);
  }
  EXPECT_TRUE(HiddenBy(0x1p62f, 0x1p62f));
  for (const float Special : {0.0f, -0.0f, 0.05f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    ExpectHidden(Special, 0.0f);
    ExpectHidden(0.1f, Special);
    ExpectHidden(Special, Special);
  }
}

// ---- texel addresses --------------------------------------------------------------------------

// The wide definition: Scale x S in the wide format, rounded to the nearest whole number, halves
// to even; outside unless that lies in 0 .. Limit.
uint32_t TexelIndexWide(double Scale, float S, uint32_t Limit) {
  const TWide Product = TWide(Scale) * S;
  if (!(Product > TWide(-1.0f) && Product < TWide(double(Limit) + 1))) return Limit + 1;
  const int64_t Whole = static_cast<int64_t>(Product);  // toward zero
  const TWide Rest = Product - TWide(Whole);
  const TWide Half(0.5f);
  int64_t Rounded = Whole;
  if (Rest > Half || (Rest == Half && Whole % 2 != 0)) ++Rounded;
  if (Rest < -Half || (Rest == -Half && Whole % 2 != 0)) --Rounded;
  return Rounded >= 0 && Rounded <= int64_t(Limit) ? uint32_t(Rounded) : Limit + 1;
}

// Texture sizes minus one, up to the largest the argument allows (2^29 - 1), and powers of two,
// whose products with floats land on halves.
const double Scales[] = {0, 1, 2, 3, 7, 63, 255, 256, 1023, 1024, 4095, 65535, 0x1p24, 0x1p28 + 1,
                         0x1p29 - 1};

// A coordinate for Scale: anything, the usual 0 .. 1 and a little beyond, or a product exactly
// halfway between two addresses (and its neighbours).
float Coordinate(TFloats& F, double Scale) {
  switch (F.Next() % 4) {
    case 0: return F.Mixed();
    case 1: return float(double(int32_t(F.Next() % 2400000) - 200000) / 2000000.0);
    default: {
      if (Scale == 0) return F.Modest();
      const double Whole = std::floor(double(F.Next() % 1000000) / 1000000.0 * Scale);
      const float Tie = float((Whole + 0.5) / Scale);
      const int Step = int(F.Next() % 5) - 2;
      return Step < 0 ? Down(Tie, -Step) : Up(Tie, Step);
    }
  }
}

TEST(DoubleShortcuts, TexelIndexIsTheWideRounding) {
  TFloats F(14);
  for (int I = 0; I < 2000000 && !HasFatalFailure(); ++I) {
    const double Scale = Scales[F.Next() % std::size(Scales)];
    const uint32_t Limit = uint32_t(Scale);
    const float S = Coordinate(F, Scale);
    ASSERT_EQ(TexelIndex(Scale, S, Limit), TexelIndexWide(Scale, S, Limit))
        << std::hexfloat << Scale << " x " << S;
  }
}

// Each width's RoundedProducts, as the walk uses them: a lane inside 0 .. Limit is the address,
// any other value is outside.
using TProducts = void (*)(const float* S, double Scale, int32_t* Out);

#if defined(__x86_64__)
ORVANE_SSE41 void Products4(const float* S, double Scale, int32_t* Out) {
  TLanes4::Store(reinterpret_cast<uint32_t*>(Out), 0xF, TLanes4::RoundedProducts(TLanes4::Load(S, 0xF), Scale));
}
ORVANE_AVX2 void Products8(const float* S, double Scale, int32_t* Out) {
  TLanes8::Store(reinterpret_cast<uint32_t*>(Out), 0xFF, TLanes8::RoundedProducts(TLanes8::Load(S, 0xFF), Scale));
}
ORVANE_AVX512 void Products16(const float* S, double Scale, int32_t* Out) {
  TLanes16::Store(reinterpret_cast<uint32_t*>(Out), 0xFFFF,
                  TLanes16::RoundedProducts(TLanes16::Load(S, 0xFFFF), Scale));
}
struct TWidth {
  const char* Name;
  int Lanes;
  TProducts Products;
  bool Runs;
};
std::vector<TWidth> Widths() {
  __builtin_cpu_init();
  return {{"SSE4.1", 4, Products4, bool(__builtin_cpu_supports("sse4.1"))},
          {"AVX2", 8, Products8, bool(__builtin_cpu_supports("avx2"))},
          {"AVX-512", 16, Products16, bool(__builtin_cpu_supports("avx512f"))}};
}
#elif (defined(__aarch64__) && defined(__ARM_NEON)) || defined(__wasm_simd128__)
void Products4(const float* S, double Scale, int32_t* Out) {
  TLanes4::Store(reinterpret_cast<uint32_t*>(Out), 0xF, TLanes4::RoundedProducts(TLanes4::Load(S, 0xF), Scale));
}
struct TWidth {
  const char* Name;
  int Lanes;
  TProducts Products;
  bool Runs;
};
std::vector<TWidth> Widths() { return {{"4 lanes", 4, Products4, true}}; }
#else
struct TWidth {
  const char* Name;
  int Lanes;
  TProducts Products;
  bool Runs;
};
std::vector<TWidth> Widths() { return {}; }
#endif

TEST(DoubleShortcuts, EveryWidthsRoundedProductsAreTheTexelIndex) {
  std::string Missing;
  for (const TWidth& Width : Widths()) {
    if (!Width.Runs) {
      Missing += std::string(" ") + Width.Name;
      continue;
    }
    TFloats F(15);
    for (int I = 0; I < 200000 && !HasFatalFailure(); ++I) {
      const double Scale = Scales[F.Next() % std::size(Scales)];
      const uint32_t Limit = uint32_t(Scale);
      float S[16];
      int32_t Out[16];
      for (int K = 0; K < Width.Lanes; ++K) S[K] = Coordinate(F, Scale);
      Width.Products(S, Scale, Out);
      for (int K = 0; K < Width.Lanes; ++K) {
        const uint32_t Lane = uint32_t(Out[K]) <= Limit ? uint32_t(Out[K]) : Limit + 1;
        ASSERT_EQ(Lane, TexelIndex(Scale, S[K], Limit))
            << Width.Name << " lane " << K << ": " << std::hexfloat << Scale << " x " << S[K];
      }
    }
  }
  if (Widths().empty()) GTEST_SKIP() << "this build has no vector walk";
  if (!Missing.empty()) GTEST_SKIP() << "not checked, this processor has not got:" << Missing;
}

}  // namespace
