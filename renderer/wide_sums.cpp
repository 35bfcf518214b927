// The exact path of the wide sums of products (wide_sums.h): the sum in integers, where the
// operators' roundings to 64 bits can be followed exactly, else the operators themselves.
#include "renderer/wide_sums.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>

namespace {

// The general path: the operators themselves.
float SumOfProductsStepByStep(const float* A, const float* B, int N) {
  TWideFloat Sum = TWideFloat(A[0]) * B[0];
  for (int I = 1; I < N; ++I) Sum = Sum + TWideFloat(A[I]) * B[I];
  return static_cast<float>(Sum);
}

#if defined(__SIZEOF_INT128__)

// Why whole numbers give the operators' float. A finite float is m x 2^e with m a whole number
// below 2^24, so the product of two is M x 2^E with M = m m' below 2^48: exact in the wide format,
// whose mantissa has 64 bits (its exponent range, 2^+-16382, holds every product of floats). Let
// L be the least E of the products that are not zero, and H the greatest E + (the bits of M),
// with M's trailing zero bits moved into E first. Every product, and every partial sum of at most
// four (below 4 x 2^H), is then a whole multiple of 2^L below 2^(H - L + 2).
// - Where H - L <= 61 (the usual case: products of like size), every partial sum is a signed
//   64-bit integer of at most 63 bits, so the operators' 64-bit roundings leave it as it is: the
//   plain integer sum is theirs, and only the total is rounded, to float.
// - Otherwise, where H - L <= 124, a signed 128-bit integer holds every partial sum exactly. The
//   operators round each sum to 64 bits: a multiple of 2^L keeps its 64 leading bits, rounded to
//   nearest, halves to even, and stays a multiple of 2^L (and below 2^(H - L + 2)). So adding the
//   products one by one in integers, and rounding each sum to 64 bits there, gives every partial
//   sum of the operators exactly.
// The last sum is then rounded to float the same way, subnormals and overflow included. Zero
// keeps the operators' sign: -0 only when every product is -0, +0 when a sum cancels (and +0 plus
// a zero stays +0). Non-finite operands, and products too far apart for the 128 bits, take the
// operators.
using TInt128 = __int128;
using TUInt128 = unsigned __int128;

int BitLength(uint64_t X) { return 64 - std::countl_zero(X); }
int BitLength(TUInt128 X) {
  const uint64_t High = uint64_t(X >> 64);
  return High != 0 ? 128 - std::countl_zero(High) : BitLength(uint64_t(X));
}

// X rounded to nearest, halves to even, at bit Drop (0 < Drop < the bits of TUInt): the multiple
// of 2^Drop nearest to X, divided by 2^Drop.
template <class TUInt>
TUInt RoundedAbove(TUInt X, int Drop) {
  const TUInt Low = X & ((TUInt(1) << Drop) - 1), Half = TUInt(1) << (Drop - 1);
  TUInt Kept = X >> Drop;
  if (Low > Half || (Low == Half && (Kept & 1))) ++Kept;
  return Kept;
}

// Magnitude x 2^L rounded to float, with the given sign; Magnitude is not zero.
template <class TUInt>
float ToFloat(bool Negative, TUInt Magnitude, int32_t L) {
  const int Length = BitLength(Magnitude);
  const int32_t Top = Length - 1 + L;                // the leading bit's exponent
  const int32_t Keep = std::max(Top - 23, -149);     // the lowest bit a float keeps there
  const int32_t Drop = Keep - L;
  // Below half the least subnormal: zero (this also keeps the shifts below the integer's bits).
  if (Drop > Length) return Negative ? -0.0f : 0.0f;
  const uint32_t Rounded =
      uint32_t(Drop > 0 ? RoundedAbove(Magnitude, Drop) : Magnitude << -Drop);
  // Rounded x 2^Keep with Rounded at most 2^24: for a normal float the encoding is its exponent
  // field (Keep + 150 for Rounded in [2^23, 2^24)) above the 23 fraction bits, which
  // Rounded - 2^23 fills and a carry to 2^24 moves on by one; a subnormal (Keep -149) is Rounded
  // itself, and a carry to 2^23 there gives the least normal float.
  uint32_t Bits = uint32_t(int64_t(Keep + 149) << 23) + Rounded;
  if (Top > 127 || Bits >= 0x7F800000u) Bits = 0x7F800000u;  // overflow: infinity
  return std::bit_cast<float>(Bits | (Negative ? 0x80000000u : 0));
}

// A float's product with another as M x 2^E, M odd or zero.
struct TProduct {
  uint64_t M = 0;
  int32_t E = 0;
  bool Negative = false;
};

// False for infinities and NaNs.
bool Multiply(float A, float B, TProduct& P) {
  const uint32_t ABits = std::bit_cast<uint32_t>(A), BBits = std::bit_cast<uint32_t>(B);
  const int32_t AExponent = int32_t(ABits >> 23) & 0xFF, BExponent = int32_t(BBits >> 23) & 0xFF;
  if (AExponent == 0xFF || BExponent == 0xFF) return false;
  const uint64_t MA = (ABits & 0x7FFFFF) | (AExponent != 0 ? 0x800000u : 0);
  const uint64_t MB = (BBits & 0x7FFFFF) | (BExponent != 0 ? 0x800000u : 0);
  P.Negative = ((ABits ^ BBits) >> 31) != 0;
  P.M = MA * MB;
  if (P.M == 0) return true;
  const int Zeros = std::countr_zero(P.M);
  P.M >>= Zeros;
  P.E = std::max(AExponent, 1) + std::max(BExponent, 1) - 300 + Zeros;
  return true;
}

// The sum of Terms with every partial sum rounded to 64 bits, where it is below 2^126.
TInt128 SumRoundedTo64Bits(const TProduct* Terms, int N, int32_t L) {
  TInt128 Sum = 0;
  for (int I = 0; I < N; ++I) {
    const TInt128 Term = TInt128(TUInt128(Terms[I].M) << (Terms[I].E - L));
    Sum += Terms[I].Negative ? -Term : Term;
    const bool Below = Sum < 0;
    TUInt128 Magnitude = Below ? TUInt128(-Sum) : TUInt128(Sum);
    const int Length = BitLength(Magnitude);
    if (Length <= 64) continue;
    Magnitude = RoundedAbove(Magnitude, Length - 64) << (Length - 64);
    Sum = Below ? -TInt128(Magnitude) : TInt128(Magnitude);
  }
  return Sum;
}

// The sum in integers (see above), for at most four products.
float SumOfProductsInIntegers(const float* A, const float* B, int N) {
  constexpr int MaxTerms = 4;
  TProduct Terms[MaxTerms];
  int Count = 0;  // the products that are not zero, in order
  bool AllNegativeZeros = true;
  int32_t Low = INT32_MAX, High = INT32_MIN;
  for (int I = 0; I < N; ++I) {
    TProduct& P = Terms[Count];
    if (!Multiply(A[I], B[I], P)) return SumOfProductsStepByStep(A, B, N);
    AllNegativeZeros = AllNegativeZeros && P.Negative;
    if (P.M == 0) continue;  // adding a zero changes only the sign of a zero
    Low = std::min(Low, P.E);
    High = std::max(High, P.E + BitLength(P.M));
    ++Count;
  }
  if (Count == 0) return AllNegativeZeros ? -0.0f : 0.0f;
  if (High - Low <= 61) {
    int64_t Sum = 0;
    for (int I = 0; I < Count; ++I) {
      const int64_t Term = int64_t(Terms[I].M << (Terms[I].E - Low));
      Sum += Terms[I].Negative ? -Term : Term;
    }
    if (Sum == 0) return 0.0f;
    return ToFloat(Sum < 0, Sum < 0 ? uint64_t(-Sum) : uint64_t(Sum), Low);
  }
  if (High - Low > 124) return SumOfProductsStepByStep(A, B, N);
  const TInt128 Sum = SumRoundedTo64Bits(Terms, Count, Low);
  if (Sum == 0) return 0.0f;
  return ToFloat(Sum < 0, Sum < 0 ? TUInt128(-Sum) : TUInt128(Sum), Low);
}

#endif

}  // namespace

float TWideSums::ExactSumOfProducts(const float* A, const float* B, int N) {
#if defined(__SIZEOF_INT128__)
  if (N <= 4) return SumOfProductsInIntegers(A, B, N);
#endif
  return SumOfProductsStepByStep(A, B, N);
}
