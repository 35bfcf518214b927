// TWideFloat against the x87 unit, bit for bit.
//
// Where long double is the x87 format, every result is compared with the hardware's. Every
// platform also folds its results into a hash that was recorded on x86-64 hardware: there the
// hash restates the comparison, elsewhere (ARM64) it is the comparison. The operands are drawn
// from a fixed seed, so the same ones are tried everywhere.
//
// The DISABLED_ sweep is the long form (every orbit tick to 10,000,000 and ten million random
// 32-bit ticks):
//   build/tests/wide_float_test --gtest_also_run_disabled_tests --gtest_filter='*Sweep*'
#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "renderer/wide_float.h"
#include "renderer/wide_sums.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr bool HardwareX87 = LDBL_MANT_DIG == 64;
#else
constexpr bool HardwareX87 = false;
#endif

using TW = TWideFloat;

#if ORVANE_PORTABLE_WIDE && LDBL_MANT_DIG == 64
// The hardware's own, beside TWideFloat's.
long double Sqrt(long double X) { return std::sqrt(X); }
long double Sin(long double X) { return std::sin(X); }
long double Cos(long double X) { return std::cos(X); }
#endif

// ---- the hardware's values, where there is an x87 unit ---------------------------------------

long double Native(const TW& W) {
  long double X = 0;
  const uint64_t Mantissa = W.Mantissa();
  const uint16_t SignExponent = W.SignExponent();
  std::memcpy(&X, &Mantissa, 8);
  std::memcpy(reinterpret_cast<char*>(&X) + 8, &SignExponent, 2);
  return X;
}

TW Portable(long double X) {
  uint64_t Mantissa;
  uint16_t SignExponent;
  std::memcpy(&Mantissa, &X, 8);
  std::memcpy(&SignExponent, reinterpret_cast<const char*>(&X) + 8, 2);
  return TW::FromBits(SignExponent, Mantissa);
}

std::string Hex(const TW& W) {
  char Text[48];
  std::snprintf(Text, sizeof Text, "%04x:%016" PRIx64, W.SignExponent(), W.Mantissa());
  return Text;
}

bool SameBits(const TW& A, const TW& B) {
  return A.SignExponent() == B.SignExponent() && A.Mantissa() == B.Mantissa();
}

uint32_t FloatBits(float F) { uint32_t B; std::memcpy(&B, &F, 4); return B; }

// FNV-1a over the results.
struct THash {
  uint64_t Value = 0xcbf29ce484222325ull;
  void Add(uint64_t Word) {
    for (int I = 0; I < 8; ++I) Value = (Value ^ ((Word >> (8 * I)) & 0xFF)) * 0x100000001b3ull;
  }
  void Add(const TW& W) {
    Add(W.Mantissa());
    Add(W.SignExponent());
  }
};

// ---- operands ---------------------------------------------------------------------------------

// Canonical encodings only: the operations never make unnormals or pseudo-denormals.
TW Make(bool Negative, int32_t Biased, uint64_t Mantissa) {
  if (Biased <= 0) return TW::FromBits(uint16_t(Negative << 15), Mantissa >> 1);  // subnormal
  if (Biased >= 0x7FFF) Biased = 0x7FFE;
  return TW::FromBits(uint16_t((Negative << 15) | Biased), Mantissa | (1ull << 63));
}

const TW Specials[] = {
    TW::FromBits(0, 0), TW::FromBits(0x8000, 0),                                  // +-0
    TW::FromBits(0x7FFF, 1ull << 63), TW::FromBits(0xFFFF, 1ull << 63),           // +-inf
    TW::FromBits(0x7FFF, 0xC000000000000000), TW::FromBits(0xFFFF, 0xC000000000000000),
    TW::FromBits(0x7FFF, 0xC000000000001234), TW::FromBits(0x7FFF, 0xE00000000000ABCD),  // NaNs
    TW::FromBits(0x7FFF, 0x8000000000000001),                                     // signalling
    TW::FromBits(0, 1), TW::FromBits(0x8000, 0x7FFFFFFFFFFFFFFF),                 // subnormals
    TW::FromBits(1, 1ull << 63), TW::FromBits(0x7FFE, ~0ull),                     // extremes
    TW::FromBits(0x3FFF, 1ull << 63), TW::FromBits(0xBFFF, (1ull << 63) | 1),     // +-1
};

class TOperands {
 public:
  explicit TOperands(uint64_t Seed) : FRandom(Seed) {}

  uint64_t Bits() { return FRandom(); }

  // One operand of a mix that reaches every path: any exponent, exponents near 1, short
  // mantissas (exact results and ties), floats and doubles as the renderer widens them.
  TW One() {
    const uint64_t R = Bits(), M = Bits();
    const bool Negative = R & 1;
    switch ((R >> 1) % 8) {
      case 0: return Make(Negative, int32_t((R >> 8) % 0x7FFF), M);
      case 1: return Make(Negative, int32_t((R >> 8) % 0x1F) + 0x1FF0 * int((R >> 16) % 3), M);
      case 2: return Make(Negative, 0x3FFF + int32_t((R >> 8) % 64) - 32, M);
      case 3: return Make(Negative, 0x3FFF + int32_t((R >> 8) % 64) - 32, M & ~((1ull << ((R >> 20) % 62)) - 1));
      case 4: return TW(std::bit_cast<float>(uint32_t(M)));
      case 5: return TW(std::bit_cast<double>(M));
      case 6: return Make(Negative, int32_t((R >> 8) % 80), M);  // subnormal results nearby
      default: return Specials[(R >> 8) % std::size(Specials)];
    }
  }

  // A second operand related to the first: its neighbour, its negative, a nearby exponent with
  // the same or another mantissa (cancellation, halfway sums), or unrelated.
  TW Partner(const TW& A) {
    const uint64_t R = Bits();
    const uint16_t SE = A.SignExponent();
    const int32_t Biased = SE & 0x7FFF;
    const bool Negative = R & 1;
    if (Biased == 0x7FFF || (Biased == 0 && A.Mantissa() == 0)) return One();
    const int32_t Near = Biased + int32_t((R >> 8) % 141) - 70;
    switch ((R >> 1) % 6) {
      case 0: return Make(Negative, Near, A.Mantissa() + ((R >> 16) % 5) - 2);
      case 1: return -A;
      case 2: return Make(Negative, Near, Bits());
      case 3: return Make(Negative, Biased - 64 - int32_t((R >> 8) % 2), 1ull << 63);  // half an ulp
      case 4: return Make(Negative, Near, Bits() & ~((1ull << ((R >> 16) % 63)) - 1));
      default: return One();
    }
  }

  float Float() { return std::bit_cast<float>(uint32_t(Bits())); }

  // Floats as the renderer meets them: mostly of modest size, now and then anything.
  float RendererFloat() {
    const uint64_t R = Bits();
    if (R % 16 == 0) return Float();
    const float Unit = float(int32_t(R >> 8) % 2000001 - 1000000) / 1000000.0f;  // [-1, 1]
    return Unit * float(1 << ((R >> 40) % 12));
  }

 private:
  std::mt19937_64 FRandom;
};

// Operands per operation: millions where the hardware checks them; elsewhere the first ones,
// whose results the recorded hashes cover.
constexpr int64_t Hashed = 250000;
int64_t Samples(int64_t Native) { return HardwareX87 ? Native : Hashed; }

// ---- the four operations and the root --------------------------------------------------------

struct TBinary {
  const char* Name;
  std::function<TW(const TW&, const TW&)> Portable;
  std::function<long double(long double, long double)> Hardware;
  uint64_t RecordedHash;
};

TEST(WideFloat, ArithmeticMatchesTheX87UnitBitForBit) {
  const TBinary Operations[] = {
      {"+", [](const TW& A, const TW& B) { return A + B; },
       [](long double A, long double B) { return A + B; }, 0x074a8969bcd2b64eull},
      {"-", [](const TW& A, const TW& B) { return A - B; },
       [](long double A, long double B) { return A - B; }, 0x67610b70d2090944ull},
      {"*", [](const TW& A, const TW& B) { return A * B; },
       [](long double A, long double B) { return A * B; }, 0x763cd2f1e9465a1eull},
      {"/", [](const TW& A, const TW& B) { return A / B; },
       [](long double A, long double B) { return A / B; }, 0x2461368d7e1301d0ull},
  };
  for (const TBinary& Op : Operations) {
    TOperands Operands(1);
    THash Hash;
    const int64_t Count = Samples(Op.Name[0] == '/' ? 1000000 : 2000000);
    for (int64_t I = 0; I < Count; ++I) {
      const TW A = Operands.One();
      const TW B = I % 2 ? Operands.Partner(A) : Operands.One();
      const TW Got = Op.Portable(A, B);
      if (I < Hashed) Hash.Add(Got);
      if (!HardwareX87) continue;
      const TW Want = Portable(Op.Hardware(Native(A), Native(B)));
      ASSERT_TRUE(SameBits(Got, Want)) << Hex(A) << " " << Op.Name << " " << Hex(B) << " gave "
                                       << Hex(Got) << ", the x87 unit " << Hex(Want);
    }
    std::printf("%s: hash %016" PRIx64 "\n", Op.Name, Hash.Value);
    EXPECT_EQ(Hash.Value, Op.RecordedHash) << Op.Name;
  }
}

TEST(WideFloat, SquareRootMatchesTheX87UnitBitForBit) {
  TOperands Operands(2);
  THash Hash;
  for (int64_t I = 0; I < Samples(1000000); ++I) {
    const TW A = Operands.One();
    const TW Got = Sqrt(A);
    if (I < Hashed) Hash.Add(Got);
    if (!HardwareX87) continue;
    const TW Want = Portable(std::sqrt(Native(A)));
    ASSERT_TRUE(SameBits(Got, Want)) << "sqrt " << Hex(A) << " gave " << Hex(Got) << ", the x87 unit "
                                     << Hex(Want);
  }
  std::printf("sqrt: hash %016" PRIx64 "\n", Hash.Value);
  EXPECT_EQ(Hash.Value, 0x11ac35373dfb0fdbull);
}

// ---- conversions and comparisons -------------------------------------------------------------

TEST(WideFloat, ConversionsAndComparisonsMatchTheX87Unit) {
  TOperands Operands(3);
  THash Hash;
  for (int64_t I = 0; I < Samples(1000000); ++I) {
    const TW A = Operands.One();
    const TW B = I % 2 ? Operands.Partner(A) : Operands.One();
    const float F = Operands.Float();
    const double D = std::bit_cast<double>(Operands.Bits());
    const int64_t N = int64_t(Operands.Bits()) >> (Operands.Bits() % 64);
    const uint32_t Ordered = (A == B) | (A != B) << 1 | (A < B) << 2 | (A <= B) << 3 |
                             (A > B) << 4 | (A >= B) << 5;
    const bool Truncatable = std::fabs(double(A)) < 0x1p63;  // not a NaN, inside int64
    if (I < Hashed) {
      Hash.Add(FloatBits(float(A)));
      Hash.Add(std::bit_cast<uint64_t>(double(A)));
      Hash.Add(TW(F));
      Hash.Add(TW(D));
      Hash.Add(TW(N));
      Hash.Add(Ordered);
      if (Truncatable) Hash.Add(uint64_t(int64_t(A)));
    }
    if (!HardwareX87) continue;
    const long double X = Native(A), Y = Native(B);
    const std::string What = Hex(A) + " " + Hex(B);
    ASSERT_EQ(FloatBits(float(A)), FloatBits(float(X))) << "to float " << What;
    ASSERT_EQ(std::bit_cast<uint64_t>(double(A)), std::bit_cast<uint64_t>(double(X))) << "to double " << What;
    ASSERT_TRUE(SameBits(TW(F), Portable(F))) << "from float " << FloatBits(F);
    ASSERT_TRUE(SameBits(TW(D), Portable(D))) << "from double " << D;
    ASSERT_TRUE(SameBits(TW(N), Portable(static_cast<long double>(N)))) << "from integer " << N;
    const uint32_t Hardware = (X == Y) | (X != Y) << 1 | (X < Y) << 2 | (X <= Y) << 3 |
                              (X > Y) << 4 | (X >= Y) << 5;
    ASSERT_EQ(Ordered, Hardware) << "comparisons " << What;
    if (Truncatable) {
      ASSERT_EQ(int64_t(A), static_cast<int64_t>(X)) << "to integer " << What;
    }
  }
  std::printf("conversions: hash %016" PRIx64 "\n", Hash.Value);
  EXPECT_EQ(Hash.Value, 0xd2e8d373435e7cf2ull);
}

TEST(WideFloat, ConstantsAreTheLongDoubleLiterals) {
  EXPECT_EQ(Hex(TW::FromBits(0x4000, 0xC90FDAA22168C235)), "4000:c90fdaa22168c235");
  if (!HardwareX87) GTEST_SKIP() << "no x87 unit";
  EXPECT_TRUE(SameBits(TW::FromBits(0x4000, 0xC90FDAA22168C235), Portable(3.14159265358979323846264338327950288L)));
  EXPECT_TRUE(SameBits(TW::FromBits(0x3FFA, 0xCCCCCCCCCCCCCCCD), Portable(0.05L)));
}

// ---- the renderer's sequences ----------------------------------------------------------------
// Each as the renderer writes it, for either wide type: what it stores, as float bits.

float OneNaN(float F) { return std::isnan(F) ? std::bit_cast<float>(0x7FC00000u) : F; }

// One sum of N products (2 to 4) by TWideSums::SumsOfProducts, in a lane of its own.
float OneSum(const float* A, const float* B, int N) {
  auto Sum = [&]<int Terms>() {
    float As[Terms][1], Bs[Terms][1], Out[1];
    for (int K = 0; K < Terms; ++K) {
      As[K][0] = A[K];
      Bs[K][0] = B[K];
    }
    TWideSums::SumsOfProducts(As, Bs, Out);
    return Out[0];
  };
  return N == 2 ? Sum.template operator()<2>() : N == 3 ? Sum.template operator()<3>()
                                                        : Sum.template operator()<4>();
}

TW OneTwentieth(TW) { return TW::FromBits(0x3FFA, 0xCCCCCCCCCCCCCCCD); }
#if LDBL_MANT_DIG == 64
long double OneTwentieth(long double) { return 0.05L; }
#endif

template <class T>
struct TSequences {
  static float Dot4(const float* A) {  // TransformVect4, MultMatrix
    const float* B = A + 4;
    return static_cast<float>(T(A[0]) * B[0] + T(A[1]) * B[1] + T(A[2]) * B[2] + T(A[3]) * B[3]);
  }
  // The same, as TWideSums::SumsOfProducts finds it for the renderer's matrix rows.
  static float FastDot4(const float* A) { return OneSum(A, A + 4, 4); }
  static float Cross(const float* A) { return static_cast<float>(T(A[0]) * A[1] - T(A[2]) * A[3]); }
  static float Length(const float* A) {  // Normalize
    return static_cast<float>(Sqrt(T(A[0]) * A[0] + T(A[1]) * A[1] + T(A[2]) * A[2]));
  }
  static float ToWindow(const float* A) {  // ProjectVertex's last two steps
    const float Half = static_cast<float>(T(A[0]) * 0.5f + 0.5f);
    return static_cast<float>(T(Half) * A[1] + A[2]);
  }
  static float SpanStep(const float* A) {
    const int32_t N = int32_t(FloatBits(A[2]) % 2000) + 1;
    return static_cast<float>((T(A[0]) - A[1]) / N);
  }
  static float Hidden(const float* A) {  // the test against 0.05, as 0 or 1
    return T(A[0]) - OneTwentieth(T()) >= A[1] ? 1.0f : 0.0f;
  }
  static float Perspective(const float* A) {  // SetPerspective's quotients
    const float DeltaZ = A[1] - A[0];
    if (DeltaZ == 0.0f) return 0.0f;
    return static_cast<float>(-(T(A[1]) + A[0]) / DeltaZ) +
           static_cast<float>(T(-2.0f) * A[0] * A[1] / DeltaZ);
  }
};

#if LDBL_MANT_DIG == 64
using TNativeSequences = TSequences<long double>;
#endif

float (*HardwareDot4())(const float*) {
#if LDBL_MANT_DIG == 64
  return TNativeSequences::Dot4;
#else
  return nullptr;
#endif
}

TEST(WideFloat, TheRenderersSequencesStoreTheSameFloats) {
  using TFunction = float (*)(const float*);
  struct TCase {
    const char* Name;
    TFunction Portable;
    TFunction Hardware;
    uint64_t RecordedHash;
  };
#if LDBL_MANT_DIG == 64
#define ORVANE_CASE(Name, Hash) {#Name, TSequences<TW>::Name, TNativeSequences::Name, Hash}
#else
#define ORVANE_CASE(Name, Hash) {#Name, TSequences<TW>::Name, nullptr, Hash}
#endif
  const TCase Cases[] = {
      ORVANE_CASE(Dot4, 0x6f2398ccaf24cac4ull),     ORVANE_CASE(Cross, 0xf3d763debc60c903ull),
      ORVANE_CASE(Length, 0x16dd621a52b88c8bull),   ORVANE_CASE(ToWindow, 0xf4e69712fe73e4b4ull),
      ORVANE_CASE(SpanStep, 0xc38cebe7d533bc09ull), ORVANE_CASE(Hidden, 0xdc62be53e64938a5ull),
      ORVANE_CASE(Perspective, 0x0af3092dae21ee04ull),
      // The same floats as Dot4's, hence its hash.
      {"FastDot4", TSequences<TW>::FastDot4, HardwareDot4(), 0x6f2398ccaf24cac4ull}};
#undef ORVANE_CASE
  for (const TCase& Case : Cases) {
    TOperands Operands(4);
    THash Hash;
    for (int64_t I = 0; I < Samples(400000); ++I) {
      float Inputs[8];
      for (float& F : Inputs) F = Operands.RendererFloat();
      if (I % 4 == 1) Inputs[1] = std::nextafter(Inputs[0], Inputs[3]);  // near neighbours
      if (I % 4 == 2) Inputs[1] = Inputs[0] - 0.05f * (1 + float(I % 3 - 1) * 1e-7f);  // the margin
      // Which NaN comes out of a sequence is the compiler's choice (it may move a negation
      // across a division): every NaN counts as one.
      const float Got = OneNaN(Case.Portable(Inputs));
      if (I < Hashed) Hash.Add(FloatBits(Got));
      if (!HardwareX87 || Case.Hardware == nullptr) continue;
      const float Want = OneNaN(Case.Hardware(Inputs));
      ASSERT_EQ(FloatBits(Got), FloatBits(Want))
          << Case.Name << " of " << Inputs[0] << " " << Inputs[1] << " " << Inputs[2] << " " << Inputs[3];
    }
    std::printf("%s: hash %016" PRIx64 "\n", Case.Name, Hash.Value);
    EXPECT_EQ(Hash.Value, Case.RecordedHash) << Case.Name;
  }
}

// SumsOfProducts against the operators on the boundaries of its paths: sums next to a point
// halfway between two floats (where the doubles leave it to the integers), products whose
// exponents lie up to the 124 bits apart the integers take and just beyond, sums that cancel to
// zero (signed zeros), 64-bit roundings to even and away, subnormal and overflowing results. The
// integer path alone (ExactSumOfProducts) is held to the same. Each case is summed alone (OneSum)
// and again in a lane beside three others of as many terms.
template <int N>
struct TLaneBatch {
  float A[N][4], B[N][4], Want[4];
  int Count = 0;

  void Check(const float (&CaseA)[4], const float (&CaseB)[4], float CaseWant) {
    for (int K = 0; K < N; ++K) {
      A[K][Count] = CaseA[K];
      B[K][Count] = CaseB[K];
    }
    Want[Count] = CaseWant;
    if (++Count < 4) return;
    Count = 0;
    float Got[4];
    TWideSums::SumsOfProducts(A, B, Got);
    for (int L = 0; L < 4; ++L)
      ASSERT_EQ(FloatBits(OneNaN(Got[L])), FloatBits(OneNaN(Want[L]))) << "lane " << L << " of 4";
  }
};

TEST(WideFloat, SumOfProductsIsTheOperatorsSum) {
  TOperands Operands(8);
  THash Hash;
  TLaneBatch<2> Batch2;
  TLaneBatch<3> Batch3;
  TLaneBatch<4> Batch4;
  auto Check = [&](const float (&A)[4], const float (&B)[4], int N) {
    const float Got = OneSum(A, B, N), Exact = TWideSums::ExactSumOfProducts(A, B, N);
    TW Sum = TW(A[0]) * B[0];
    for (int I = 1; I < N; ++I) Sum = Sum + TW(A[I]) * B[I];
    const float Want = static_cast<float>(Sum);
    Hash.Add(FloatBits(OneNaN(Got)));
    ASSERT_EQ(FloatBits(OneNaN(Got)), FloatBits(OneNaN(Want)))
        << std::hexfloat << A[0] << "*" << B[0] << " + " << A[1] << "*" << B[1] << " + " << A[2]
        << "*" << B[2] << " + " << A[3] << "*" << B[3] << " (" << N << " terms)";
    ASSERT_EQ(FloatBits(OneNaN(Exact)), FloatBits(OneNaN(Want))) << "without the doubles";
    if (N == 2) Batch2.Check(A, B, Want);
    if (N == 3) Batch3.Check(A, B, Want);
    if (N == 4) Batch4.Check(A, B, Want);
  };
  for (int64_t I = 0; I < 2000000 && !HasFatalFailure(); ++I) {
    float A[4], B[4];
    const uint64_t R = Operands.Bits();
    for (int K = 0; K < 4; ++K) {
      A[K] = Operands.RendererFloat();
      B[K] = Operands.RendererFloat();
    }
    switch (R % 6) {
      case 0:  // products spread far apart: scale each pair by its own power of two
        for (int K = 0; K < 4; ++K) A[K] = std::ldexp(A[K], int((Operands.Bits() % 140)) - 70);
        break;
      case 1:  // cancellation: the last product undoes the first ones' sum, give or take
        A[3] = -(A[0] * B[0] + A[1] * B[1] + A[2] * B[2]);
        B[3] = R & 64 ? 1.0f : std::nextafter(1.0f, 2.0f);
        break;
      case 2:  // exact zeros and signed zeros among the products
        A[(R >> 8) % 4] = R & 256 ? -0.0f : 0.0f;
        B[(R >> 12) % 4] = R & 512 ? -0.0f : 0.0f;
        break;
      case 3: {  // a 64-bit tie: one product 2^64 times another, give or take a step
        const int Shift = 40 + int((R >> 8) % 50);
        A[1] = std::ldexp(A[0], -Shift);
        B[1] = B[0] * (R & 1024 ? 1.0f : std::nextafter(1.0f, 0.0f));
        break;
      }
      case 4:  // the range ends: subnormal and overflowing sums, any bits at all
        for (int K = 0; K < 4; ++K) A[K] = R & 16 ? Operands.Float() : std::ldexp(A[K], (R & 32) ? -100 : 100);
        break;
      case 5: {  // the last product brings the sum next to a point halfway between two floats,
                 // where the doubles cannot tell the float
        if (R & 128) {  // below a power of two, where the floats' spacing halves
          const float Power = std::ldexp(R & 256 ? 1.0f : -1.0f, int((R >> 9) % 60) - 30);
          const float Below[4] = {Power, -std::ldexp(Power, -25),
                                  std::ldexp(R & 1024 ? Power : -Power, -60), 0.0f};
          const float Ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
          Check(Below, Ones, 3 + int((R >> 11) & 1));
          continue;
        }
        double Sum = double(A[0]) * B[0] + double(A[1]) * B[1] + double(A[2]) * B[2];
        const float F = float(Sum);
        const double Halfway = (double(F) + double(std::nextafter(F, R & 16 ? 1e38f : -1e38f))) / 2;
        A[3] = float(Halfway - Sum);
        B[3] = R & 32 ? 1.0f : std::nextafter(1.0f, R & 64 ? 2.0f : 0.0f);
        Check(A, B, 4);
        continue;
      }
      default: break;
    }
    Check(A, B, 2 + int((R >> 20) % 3));
  }
  std::printf("sum of products: hash %016" PRIx64 "\n", Hash.Value);
  EXPECT_EQ(Hash.Value, 0xb7c68581a835a08full);
}

// Sums that the doubles hold exactly are settled from them, also at a point halfway between two
// floats (ties to even), with signed zeros and subnormal floats; a sum whose doubles lost a bit
// is not, whichever of its operands was the larger. Each case alone and in a lane beside the
// others of as many terms, against the operators and the float worked out by hand.
TEST(WideFloat, SumsOfProductsSettleWhatTheDoublesHoldExactly) {
  const float Tiny = 0x1p-149f;  // the smallest subnormal
  struct Case {
    const char* Name;
    float A[4], B[4];
    int N;
    float Want;
  } Cases[] = {
      {"x 0.5 + 0.5 halfway, even below", {0x1.000002p-1f, 0.5f}, {0.5f, 1}, 2, 0x1.8p-1f},
      {"x 0.5 + 0.5 halfway, even above", {0x1.000006p-1f, 0.5f}, {0.5f, 1}, 2, 0x1.800004p-1f},
      {"x 3 + 0, halfway", {0x1.000002p+0f, 0}, {3, 1}, 2, 0x1.800004p+1f},
      {"cancelling to +0", {1, -1}, {1, 1}, 2, 0.0f},
      {"two -0 products", {-0.0f, -0.0f}, {1, 1}, 2, -0.0f},
      {"-0 and +0", {-0.0f, 0.0f}, {1, 1}, 2, 0.0f},
      {"subnormal, halfway to even", {Tiny, Tiny}, {0.5f, 1}, 2, 2 * Tiny},
      {"subnormal, exact", {0x1p-140f, 0x1p-141f}, {1, 1}, 2, 0x1.8p-140f},
      {"lost bit: the sum the larger", {1, 0x1p-60f, 0x1p-24f}, {1, 1, 1}, 3, 0x1.000002p+0f},
      {"lost bit: the product the larger", {0x1p-60f, 1, 0x1p-24f}, {1, 1, 1}, 3, 0x1.000002p+0f},
      {"exact, three terms, halfway", {1, 0x1p-25f, 0x1p-25f}, {1, 1, 1}, 3, 1.0f},
      {"exact, four terms, halfway", {2, -1, 0x1p-24f, 0}, {1, 1, 1, 1}, 4, 1.0f},
  };
  float A2[2][4], B2[2][4], Want2[4];
  int Lanes2 = 0;
  for (const Case& C : Cases) {
    TW Sum = TW(C.A[0]) * C.B[0];
    for (int K = 1; K < C.N; ++K) Sum = Sum + TW(C.A[K]) * C.B[K];
    const float Operators = static_cast<float>(Sum);
    EXPECT_EQ(FloatBits(Operators), FloatBits(C.Want)) << C.Name << ": the operators";
    EXPECT_EQ(FloatBits(OneSum(C.A, C.B, C.N)), FloatBits(C.Want)) << C.Name;
    if (C.N != 2) continue;
    for (int K = 0; K < 2; ++K) {
      A2[K][Lanes2 % 4] = C.A[K];
      B2[K][Lanes2 % 4] = C.B[K];
    }
    Want2[Lanes2 % 4] = C.Want;
    if (++Lanes2 % 4 != 0) continue;
    float Got[4];
    TWideSums::SumsOfProducts(A2, B2, Got);
    for (int L = 0; L < 4; ++L)
      EXPECT_EQ(FloatBits(Got[L]), FloatBits(Want2[L])) << "lane " << L << ", batch " << Lanes2 / 4;
  }
  EXPECT_EQ(Lanes2, 8);
}

// ---- sine and cosine, as far as the renderer stores them -------------------------------------
// They need not equal the x87 library's at 64 bits, only give the same floats where stored.
// Why they do: the argument (t / 10000, or the half angle) is the same wide value in both, as
// the division is checked above. TWideFloat's sine and cosine are the exact value rounded once
// (its series carries 120 bits); the library's, measured here, differ from them by at most one
// 64-bit ulp. The camera then multiplies by 10 (ulp(10 c) >= 8 ulp(c), so 1.25 ulps of the
// product) and rounds (half an ulp each side): the two wide values lie at most 2.25 ulps apart,
// and round to different floats only if a point halfway between two floats lies between them.
// Margin records how near the hardware's value came to such a point, in 64-bit ulps: over the
// 20,000,001 ticks of the sweep the nearest was 16,167 ulps, over 7,000 times what a
// disagreement needs. (The cotangent divides by the stored sine: the same reasoning, with the
// quotient's ulp.) A disagreement at an untested tick needs its wide value within 2.25 ulps of a
// halfway point, about 2^-38 of a float's ulp: for values spread like these, a chance of about
// 2^-37 per tick, or about one in fifty over all 2^32 ticks. That is an estimate, not a proof;
// the sweeps are the evidence.

struct TAgreement {
  int64_t Count = 0;
  double Margin = 1e30;  // nearest approach to a float rounding boundary, in 64-bit ulps
  double Ulps = 0;  // largest difference of the two sines or cosines, in 64-bit ulps
  THash Hash;

#if LDBL_MANT_DIG == 64
  static long double Ulp(long double X) {
    int Exponent;
    std::frexp(X, &Exponent);
    return std::ldexp(1.0L, Exponent - 64);
  }
  void Difference(const TW& Portable, long double Hardware) {
    if (Hardware == 0) return;
    Ulps = std::max(Ulps, double(std::fabs(Native(Portable) - Hardware) / Ulp(Hardware)));
  }
  // The wide value the hardware rounds to float: how far from the halfway points on each side.
  void Stored(long double Value) {
    const float F = static_cast<float>(Value);
    if (!std::isfinite(F) || Value == 0) return;
    for (const float Neighbour : {std::nextafter(F, -INFINITY), std::nextafter(F, INFINITY)}) {
      const long double Halfway = (static_cast<long double>(F) + Neighbour) / 2;
      Margin = std::min(Margin, double(std::fabs(Value - Halfway) / Ulp(Value)));
    }
  }
#endif
};

// The orbit's camera position: x and z as the frame loop stores them.
template <class T>
void CameraAt(int32_t Tick, float (&Out)[2]) {
  const T A = T(Tick) / 10000;
  Out[0] = static_cast<float>(10 * Cos(A));
  Out[1] = static_cast<float>(10 * Sin(A));
}

void CheckCamera(int32_t Tick, TAgreement& Agreement) {
  float Got[2];
  CameraAt<TW>(Tick, Got);
  ++Agreement.Count;
  Agreement.Hash.Add(uint64_t(FloatBits(Got[0])) << 32 | FloatBits(Got[1]));
#if LDBL_MANT_DIG == 64
  float Want[2];
  CameraAt<long double>(Tick, Want);
  ASSERT_EQ(FloatBits(Got[0]), FloatBits(Want[0])) << "x at tick " << Tick;
  ASSERT_EQ(FloatBits(Got[1]), FloatBits(Want[1])) << "z at tick " << Tick;
  const long double A = static_cast<long double>(Tick) / 10000;
  const TW PortableA = TW(Tick) / 10000;
  Agreement.Difference(Cos(PortableA), std::cos(A));
  Agreement.Difference(Sin(PortableA), std::sin(A));
  Agreement.Stored(10 * std::cos(A));
  Agreement.Stored(10 * std::sin(A));
#endif
}

void Report(const char* What, const TAgreement& Agreement) {
  std::printf("%s: %" PRId64 " agree; nearest to a float boundary %.1f ulps; sine or cosine "
              "differ by up to %.2f ulps; hash %016" PRIx64 "\n",
              What, Agreement.Count, Agreement.Margin, Agreement.Ulps, Agreement.Hash.Value);
}

void CheckOrbit(int32_t LastTick, int64_t RandomTicks, uint64_t RecordedHash) {
  TAgreement Agreement;
  for (int32_t Tick = 0; Tick <= LastTick && !::testing::Test::HasFatalFailure(); ++Tick) {
    CheckCamera(Tick, Agreement);
  }
  std::mt19937_64 Random(5);
  for (int64_t I = 0; I < RandomTicks && !::testing::Test::HasFatalFailure(); ++I) {
    CheckCamera(int32_t(uint32_t(Random())), Agreement);
  }
  Report("camera", Agreement);
  EXPECT_EQ(Agreement.Hash.Value, RecordedHash);
}

TEST(WideFloat, OrbitCameraIsStoredAlike) { CheckOrbit(200000, 100000, 0xa00576f172048ce5ull); }

TEST(WideFloat, DISABLED_SweepOrbitCameraToTenMillionAndRandomTicks) {
  CheckOrbit(10000000, 10000000, 0xf24d8c421bf93019ull);
}

// SetPerspective's half angle, sine and cotangent for the program's 45 degrees, every 1/64 of
// a degree up to 180, and random angles of any size.
TW PiOf(TW) { return TW::FromBits(0x4000, 0xC90FDAA22168C235); }
#if LDBL_MANT_DIG == 64
long double PiOf(long double) { return 3.14159265358979323846264338327950288L; }
#endif

template <class T>
void PerspectiveOf(float FovY, float (&Out)[3]) {
  Out[0] = static_cast<float>(T(FovY) / 2 * PiOf(T()) / 180);
  Out[1] = static_cast<float>(Sin(T(Out[0])));
  Out[2] = Out[1] == 0.0f ? 0.0f : static_cast<float>(Cos(T(Out[0])) / Out[1]);
}

// MinGW's sinl and cosl are the x87 unit's fsin and fcos, whose argument reduction carries only
// 66 bits of pi: far from zero they are no reference (glibc's reduce exactly). Angles of a
// projection, below a turn, are near enough on either.
#ifdef _WIN32
constexpr bool LibraryReducesAnyArgument = false;
#else
constexpr bool LibraryReducesAnyArgument = true;
#endif

void CheckPerspective(float FovY, TAgreement& Agreement, [[maybe_unused]] bool AgainstLibrary = true) {
  float Got[3];
  PerspectiveOf<TW>(FovY, Got);
  ++Agreement.Count;
  for (float F : Got) Agreement.Hash.Add(FloatBits(F));
#if LDBL_MANT_DIG == 64
  if (!AgainstLibrary) return;
  float Want[3];
  PerspectiveOf<long double>(FovY, Want);
  for (int I = 0; I < 3; ++I) {
    ASSERT_EQ(FloatBits(Got[I]), FloatBits(Want[I])) << "value " << I << " for " << FovY << " degrees";
  }
  const long double Half = static_cast<float>(Want[0]);
  Agreement.Difference(Sin(TW(Want[0])), std::sin(Half));
  Agreement.Difference(Cos(TW(Want[0])), std::cos(Half));
  Agreement.Stored(std::sin(Half));
  if (Want[1] != 0.0f) Agreement.Stored(std::cos(Half) / Want[1]);
#endif
}

TEST(WideFloat, ProjectionConstantsAreStoredAlike) {
  float Program[3];
  PerspectiveOf<TW>(45.0f, Program);
  EXPECT_EQ(FloatBits(Program[2]), FloatBits(2.41421342f));  // cot 22.5 degrees, rounded
  TAgreement Agreement;
  CheckPerspective(45.0f, Agreement);
  for (int K = 1; K <= 180 * 64 && !HasFatalFailure(); ++K) CheckPerspective(float(K) / 64, Agreement);
  TOperands Operands(6);
  for (int I = 0; I < 200000 && !HasFatalFailure(); ++I) {
    const float F = Operands.Float();
    if (std::isfinite(F)) CheckPerspective(F, Agreement, LibraryReducesAnyArgument);
  }
  Report("projection", Agreement);
  EXPECT_EQ(Agreement.Hash.Value, 0x45715bf74ce088bbull);
}

TEST(WideFloat, SineAndCosineOfEveryKindOfArgument) {
  // Exact cases and the special values: sin of a tiny or subnormal x is x, of -0 is -0; an
  // infinity gives the default NaN; a NaN stays that NaN, made quiet.
  const TW Tiny = TW::FromBits(0x0001, 1ull << 63), Subnormal = TW::FromBits(0, 12345);
  EXPECT_EQ(Hex(Sin(Tiny)), Hex(Tiny));
  EXPECT_EQ(Hex(Sin(-Subnormal)), Hex(-Subnormal));
  EXPECT_EQ(Hex(Cos(Subnormal)), Hex(TW(1.0f)));
  EXPECT_EQ(Hex(Sin(TW(-0.0f))), Hex(TW(-0.0f)));
  EXPECT_EQ(Hex(Cos(TW(-0.0f))), Hex(TW(1.0f)));
  EXPECT_EQ(Hex(Sin(TW::FromBits(0x7FFF, 1ull << 63))), "ffff:c000000000000000");
  EXPECT_EQ(Hex(Cos(TW::FromBits(0x7FFF, 0x8000000000000001))), "7fff:c000000000000001");
  if (!HardwareX87) GTEST_SKIP() << "no x87 unit";
  if (!LibraryReducesAnyArgument) GTEST_SKIP() << "the C library's sine is no reference far from 0";
  // Any argument, the largest included: within an ulp or two of the x87 library.
  TOperands Operands(7);
  TAgreement Agreement;
  for (int I = 0; I < 200000; ++I) {
    const TW A = Operands.One();
    if (A.SignExponent() % 0x8000 == 0x7FFF) continue;
#if LDBL_MANT_DIG == 64
    Agreement.Difference(Sin(A), std::sin(Native(A)));
    Agreement.Difference(Cos(A), std::cos(Native(A)));
#endif
  }
  std::printf("any argument: sine or cosine differ by up to %.2f ulps\n", Agreement.Ulps);
  EXPECT_LE(Agreement.Ulps, 2.0);
}

}  // namespace
