// Three values of span filling that are defined in the wide format and found in double instead,
// where double provably gives the same result: the span steps, the hidden test against 0.05 and
// the texel address. Each function's argument is written above it; the wide-format definitions
// beside them are what the shortcuts fall back to, and what tests/renderer/double_shortcuts_test.cpp
// compares them with.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "renderer/wide_float.h"

// ---- span steps -------------------------------------------------------------------------------

// (A - B) / N in the wide format, rounded once to float: the step of a running value across a
// span of N columns.
inline float SpanStepWide(float A, float B, int32_t N) {
  return static_cast<float>((TWide(A) - B) / N);
}

// True where a double Q is exactly halfway between two neighbouring floats, or is not zero but
// lies below the normal floats (where the halfway points have fewer bits): a double of the
// normal float range is halfway when the 29 bits a float drops are 1 followed by zeros.
inline bool NearFloatHalfway(double Q) {
  const uint64_t Bits = std::bit_cast<uint64_t>(Q);
  const uint64_t Magnitude = Bits & 0x7FFFFFFFFFFFFFFFull;
  const bool BelowNormal = Magnitude != 0 && Magnitude < 0x3810000000000000ull;  // 2^-126
  return (Bits & 0x1FFFFFFFull) == 0x10000000ull || BelowNormal;
}

// SpanStepWide, in double where that gives the same float.
//
// Why. Let x = A - B exactly. A float is m 2^e with m below 2^24; where the exponents of A and B
// (the subnormals counted as the least normal one) lie at most 29 apart, or one of them is zero,
// x has at most 53 significant bits: 24 + 29 with no carry, as B is then below one float spacing
// of A (a gap of 28 or less leaves room for the carry). So x is exact in double and in the wide
// format alike, and each quotient is x / N rounded once, to 53 or to 64 bits, then to float. A
// rounding that does not land on a point halfway between two floats leaves the value on the same
// side of every such point (each is a double, and a wide value), so rounding to float then gives
// x / N rounded once to float. Had the 64-bit quotient landed on such a point, x / N would lie
// within half a 64-bit spacing of it, and the double quotient, the double nearest x / N, would be
// that point too. So where the double quotient is not halfway, both give x / N rounded once to
// float. Where it is (or lies below the normal floats, or x is not exact, or A or B is not
// finite) the wide format decides.
inline float SpanStep(float A, float B, int32_t N) {
  const int32_t ExponentA = int32_t(std::bit_cast<uint32_t>(A) >> 23) & 0xFF;
  const int32_t ExponentB = int32_t(std::bit_cast<uint32_t>(B) >> 23) & 0xFF;
  const bool Finite = ExponentA != 0xFF && ExponentB != 0xFF;
  const bool Exact =
      A == 0.0f || B == 0.0f || std::abs(std::max(ExponentA, 1) - std::max(ExponentB, 1)) <= 29;
  if (Finite && Exact) {
    const double Quotient = (double(A) - double(B)) / N;
    if (!NearFloatHalfway(Quotient)) return static_cast<float>(Quotient);
  }
  return SpanStepWide(A, B, N);
}

// ---- the hidden test --------------------------------------------------------------------------

// Depth - 0.05 >= Z, the difference taken in the wide format.
inline bool HiddenByWide(float Depth, float Z) { return TWide(Depth) - WideOneTwentieth >= Z; }

// HiddenByWide, settled in double wherever the two sides lie clearly apart.
//
// Why. Let d = Depth - Z exactly and w the wide 0.05. The wide test rounds Depth - w to 64 bits
// and compares with Z, a float: rounding is monotone and keeps Z, so it says hidden when d >= w,
// and not hidden when d < w by more than a 64-bit rounding of Depth - w can move it. Where
// |Depth| and |Z| are below 2^16 that is under 2^-46. The double difference D is d within 2^-53
// |d|; the double 0.05 is w within 2^-57. So D > 0.05 + 1e-12 (|D| + 1) means d >= w, and
// D < 0.05 - 1e-12 (|D| + 1) means d < w - 1e-12 + 2^-50, far enough: 1e-12 is over 10,000
// times every error here. Between the two, for larger values (where a 64-bit rounding of
// Depth - w moves more than the margin: Depth = Z = 2^62 is hidden in the wide format, D is 0),
// and where either is not finite, the wide format decides. 1/w of a drawn span is below 1.
inline bool HiddenBy(float Depth, float Z) {
  constexpr float Near = 65536.0f;  // 2^16
  if (std::fabs(Depth) < Near && std::fabs(Z) < Near) {
    const double Difference = double(Depth) - double(Z);
    const double Margin = 1e-12 * (std::fabs(Difference) + 1.0);
    if (Difference > 0.05 + Margin) return true;
    if (Difference < 0.05 - Margin) return false;
  }
  return HiddenByWide(Depth, Z);
}

// ---- texel addresses --------------------------------------------------------------------------

// Scale x S rounded half to even, as an index; Limit + 1 (outside) when the product is not
// finite or does not round into 0 .. Limit. Scale is a whole number below 2^29 (a texture's
// width or height minus one).
//
// Why in double. The wide definition rounds the product Scale x S, taken in the wide format, to
// the nearest whole number, halves to even. Scale has at most 29 significant bits and S 24, so
// the product has at most 53: exact in double as in the wide format, and the one rounding to a
// whole number is the same. The lanes' RoundedProducts (lanes.h) take the same double products.
inline uint32_t TexelIndex(double Scale, float S, uint32_t Limit) {
#if defined(__x86_64__)
  // Rounds in the current mode (to nearest, halves to even); a value that is not finite or too
  // large for an int gives INT_MIN, outside every texture.
  const int32_t Index = _mm_cvtsd_si32(_mm_set_sd(Scale * double(S)));
  return uint32_t(Index) <= Limit ? uint32_t(Index) : Limit + 1;
#else
  const double Rounded = std::nearbyint(Scale * double(S));
  return Rounded >= 0.0 && Rounded <= double(Limit) ? uint32_t(Rounded) : Limit + 1;
#endif
}
