// What the software wide format's operations share: whole numbers of 128 bits, and the steps that
// build a TWideFloat from its unpacked fields and round a result into it. Private to the format:
// wide_float.cpp (the arithmetic, conversions and comparisons) and wide_circular.cpp (sine and
// cosine) include it, nothing else.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

#include "renderer/wide_float.h"

inline constexpr int32_t Bias = 16383;
inline constexpr int32_t MaxExponent = 16383;  // of the largest finite value
inline constexpr int32_t MinNormalExponent = -16382;  // below it, values are subnormal
inline constexpr uint64_t TopBit = 1ull << 63;
inline constexpr uint64_t QuietBit = 1ull << 62;


// Unsigned integers of several 64-bit words, least significant word first.
struct TU128 {
  uint64_t Lo, Hi;
};

inline TU128 Multiply(uint64_t A, uint64_t B) {
  // In 32-bit halves: one code path for every compiler, with or without a 128-bit type.
  const uint64_t AL = uint32_t(A), AH = A >> 32, BL = uint32_t(B), BH = B >> 32;
  const uint64_t LL = AL * BL, LH = AL * BH, HL = AH * BL, HH = AH * BH;
  const uint64_t Mid = (LL >> 32) + uint32_t(LH) + uint32_t(HL);
  return {(Mid << 32) | uint32_t(LL), HH + (LH >> 32) + (HL >> 32) + (Mid >> 32)};
}

inline bool IsZero(TU128 X) { return (X.Hi | X.Lo) == 0; }
inline bool Less(TU128 A, TU128 B) { return A.Hi < B.Hi || (A.Hi == B.Hi && A.Lo < B.Lo); }
inline TU128 Add(TU128 A, TU128 B) {
  const uint64_t Lo = A.Lo + B.Lo;
  return {Lo, A.Hi + B.Hi + (Lo < A.Lo)};
}
inline TU128 Subtract(TU128 A, TU128 B) { return {A.Lo - B.Lo, A.Hi - B.Hi - (A.Lo < B.Lo)}; }

inline int CountLeadingZeros(TU128 X) {
  return X.Hi ? std::countl_zero(X.Hi) : 64 + std::countl_zero(X.Lo);
}

inline TU128 ShiftLeft(TU128 X, int N) {  // 0 <= N < 128
  if (N == 0) return X;
  if (N >= 64) return {0, X.Lo << (N - 64)};
  return {X.Lo << N, (X.Hi << N) | (X.Lo >> (64 - N))};
}

// X >> N, with every bit shifted out folded into the lowest bit (it only tells "inexact").
inline TU128 ShiftRightSticky(TU128 X, int32_t N) {
  if (N <= 0) return X;
  if (N >= 128) return {uint64_t(!IsZero(X)), 0};
  uint64_t Lost;
  TU128 R;
  if (N >= 64) {
    Lost = X.Lo | (N > 64 ? X.Hi << (128 - N) : 0);
    R = {X.Hi >> (N - 64), 0};
  } else {
    Lost = X.Lo << (64 - N);
    R = {(X.Lo >> N) | (X.Hi << (64 - N)), X.Hi >> N};
  }
  R.Lo |= uint64_t(Lost != 0);
  return R;
}

// (N.Hi, N.Lo) / D where N.Hi < D, so the quotient fits in 64 bits; one bit at a time.
inline uint64_t Divide(TU128 N, uint64_t D, uint64_t& Remainder) {
  uint64_t R = N.Hi, Q = 0;
  for (int I = 63; I >= 0; --I) {
    const bool Carry = R >> 63;
    R = (R << 1) | ((N.Lo >> I) & 1);
    Q <<= 1;
    if (Carry || R >= D) {
      R -= D;
      Q |= 1;
    }
  }
  Remainder = R;
  return Q;
}

// A x B, all 256 bits.
inline std::array<uint64_t, 4> MultiplyFull(TU128 A, TU128 B) {
  std::array<uint64_t, 4> R{};
  const uint64_t As[2] = {A.Lo, A.Hi}, Bs[2] = {B.Lo, B.Hi};
  for (int I = 0; I < 2; ++I) {
    uint64_t Carry = 0;
    for (int J = 0; J < 2; ++J) {
      const TU128 P = Add(Add(Multiply(As[I], Bs[J]), TU128{R[size_t(I + J)], 0}), TU128{Carry, 0});
      R[size_t(I + J)] = P.Lo;
      Carry = P.Hi;
    }
    R[size_t(I + 2)] = Carry;
  }
  return R;
}

// The top 128 bits of a 256-bit product normalized (shifted left until its top bit is set),
// the bits below folded into the lowest one; Shift tells by how much.
inline TU128 TopOf(const std::array<uint64_t, 4>& P, int& Shift) {
  Shift = P[3] ? std::countl_zero(P[3]) : 63;  // the products here lose at most a few bits
  const TU128 High = ShiftLeft(TU128{P[2], P[3]}, Shift);
  const uint64_t Carried = Shift == 0 ? 0 : P[1] >> (64 - Shift);
  const uint64_t Below = (Shift == 0 ? P[1] : P[1] << Shift) | P[0];
  return {High.Lo | Carried | uint64_t(Below != 0), High.Hi};
}

// The operations' steps, with access to the unpacked fields.
struct TWideFloatAccess {
  using TKind = TWideFloat::TKind;

  static TWideFloat Zero(bool Negative) { return {TKind::Zero, Negative, 0, 0}; }

  static TWideFloat Infinity(bool Negative) { return {TKind::Infinite, Negative, 0, TopBit}; }

  static TWideFloat DefaultNaN() { return {TKind::NaN, true, 0, TopBit | QuietBit}; }

  static TWideFloat Quiet(const TWideFloat& A) {
    return {TKind::NaN, A.FNegative, 0, A.FMantissa | QuietBit};
  }

  // Of two NaN operands a quiet one before a signalling one, else the larger significand, and
  // of two equal ones the positive.
  static TWideFloat PropagateNaN(const TWideFloat& A, const TWideFloat& B) {
    if (A.FKind != TKind::NaN) return Quiet(B);
    if (B.FKind != TKind::NaN) return Quiet(A);
    const bool QuietA = A.FMantissa & QuietBit, QuietB = B.FMantissa & QuietBit;
    if (QuietA != QuietB) return QuietA ? A : B;
    if (A.FMantissa != B.FMantissa) return Quiet(B.FMantissa > A.FMantissa ? B : A);
    return Quiet(A.FNegative ? B : A);
  }

  // N x 2^Scale for a non-zero N: exact.
  static TWideFloat FromScaled(bool Negative, uint64_t N, int32_t Scale) {
    const int Shift = std::countl_zero(N);
    return {TKind::Finite, Negative, Scale + 63 - Shift, N << Shift};
  }

  // S x 2^(Exponent - 127), S with its top bit set, rounded once to the format.
  static TWideFloat RoundPack(bool Negative, int32_t Exponent, TU128 S) {
    if (Exponent < MinNormalExponent) {
      S = ShiftRightSticky(S, MinNormalExponent - Exponent);
      Exponent = MinNormalExponent;
    }
    uint64_t M = S.Hi;
    const bool Up = S.Lo > TopBit || (S.Lo == TopBit && (M & 1));
    if (Up && ++M == 0) {
      M = TopBit;
      ++Exponent;
    }
    if (Exponent > MaxExponent) return Infinity(Negative);
    if (M == 0) return Zero(Negative);
    const int Shift = std::countl_zero(M);  // a subnormal is kept normalized
    return {TKind::Finite, Negative, Exponent - Shift, M << Shift};
  }

  // The arithmetic, the conversions and the order (wide_float.cpp).
  static uint64_t RoundToBinary(const TWideFloat& A, int Precision, int32_t MinExponent,
                                int32_t MaxExp, int32_t FormatBias);
  static uint64_t ToBinary(const TWideFloat& A, int Precision, int32_t MinExponent,
                           int32_t MaxExp, int32_t FormatBias);
  static TWideFloat FromBinary(uint64_t Bits, int Precision, int ExponentBits);
  static TWideFloat Sum(const TWideFloat& A, const TWideFloat& B);
  static TWideFloat Product(const TWideFloat& A, const TWideFloat& B);
  static TWideFloat Quotient(const TWideFloat& A, const TWideFloat& B);
  static TWideFloat Root(const TWideFloat& A);
  static bool MagnitudeLess(const TWideFloat& A, const TWideFloat& B);

  // sin (Sine) or cos of A (wide_circular.cpp).
  static TWideFloat Circular(const TWideFloat& A, bool Sine);
};
