// The software wide format's arithmetic: +, -, x, / and the square root rounded once to nearest,
// ties to even, the conversions to and from the IEEE formats and integers, and the comparisons,
// each as the x87 unit gives them with its exceptions masked (subnormals, infinities and the
// propagation of NaNs included). tests/renderer/wide_float_test.cpp holds them to the x87 unit.
#include "renderer/wide_float.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "renderer/wide_float_steps.h"

// The magnitude's bits in a binary format of Precision bits (hidden bit included), rounded
// to nearest even, with subnormals and overflow to infinity.
uint64_t TWideFloatAccess::RoundToBinary(const TWideFloat& A, int Precision, int32_t MinExponent,
                              int32_t MaxExp, int32_t FormatBias) {
  int32_t E = A.FExponent;
  if (E > MaxExp) return uint64_t(2 * FormatBias + 1) << (Precision - 1);  // infinity
  int32_t Shift = 64 - Precision;
  if (E < MinExponent) {
    Shift += MinExponent - E;
    E = MinExponent;
  }
  if (Shift > 64) return 0;
  uint64_t Kept = Shift == 64 ? 0 : A.FMantissa >> Shift;
  const uint64_t Rest = Shift == 64 ? A.FMantissa : A.FMantissa << (64 - Shift);
  if (Rest > TopBit || (Rest == TopBit && (Kept & 1))) ++Kept;
  // The hidden bit carries into the exponent field: a subnormal that rounds up to the
  // smallest normal, and a mantissa that rounds over to the next binade or to infinity,
  // come out right.
  return (uint64_t(E + FormatBias - 1) << (Precision - 1)) + Kept;
}

uint64_t TWideFloatAccess::ToBinary(const TWideFloat& A, int Precision, int32_t MinExponent,
                         int32_t MaxExp, int32_t FormatBias) {
  const int ExponentBits = 64 - std::countl_zero(uint64_t(2 * FormatBias + 1));
  const uint64_t Sign = uint64_t(A.FNegative) << (Precision - 1 + ExponentBits);
  const uint64_t Infinite = uint64_t(2 * FormatBias + 1) << (Precision - 1);
  switch (A.FKind) {
    case TKind::Zero: return Sign;
    case TKind::Infinite: return Sign | Infinite;
    case TKind::NaN:  // the top of the significand, made quiet
      return Sign | Infinite | (uint64_t(1) << (Precision - 2)) |
             ((A.FMantissa << 1) >> (64 - (Precision - 1)));
    case TKind::Finite: break;
  }
  return Sign | RoundToBinary(A, Precision, MinExponent, MaxExp, FormatBias);
}

// From an IEEE binary format's bits: exact.
TWideFloat TWideFloatAccess::FromBinary(uint64_t Bits, int Precision, int ExponentBits) {
  const int FractionBits = Precision - 1;
  const bool Negative = (Bits >> (FractionBits + ExponentBits)) & 1;
  const int32_t Biased = int32_t((Bits >> FractionBits) & ((1u << ExponentBits) - 1));
  const uint64_t Fraction = Bits & ((uint64_t(1) << FractionBits) - 1);
  const int32_t FormatBias = (1 << (ExponentBits - 1)) - 1;
  if (Biased == (1 << ExponentBits) - 1) {
    if (Fraction == 0) return Infinity(Negative);
    return {TKind::NaN, Negative, 0, TopBit | QuietBit | (Fraction << (63 - FractionBits))};
  }
  if (Biased == 0) {
    if (Fraction == 0) return Zero(Negative);
    return FromScaled(Negative, Fraction, 1 - FormatBias - FractionBits);
  }
  return FromScaled(Negative, Fraction | (uint64_t(1) << FractionBits),
                    Biased - FormatBias - FractionBits);
}

TWideFloat TWideFloatAccess::Sum(const TWideFloat& A, const TWideFloat& B) {
  if (A.FKind == TKind::NaN || B.FKind == TKind::NaN) return PropagateNaN(A, B);
  if (A.FKind == TKind::Infinite) {
    return B.FKind == TKind::Infinite && B.FNegative != A.FNegative ? DefaultNaN() : A;
  }
  if (B.FKind == TKind::Infinite) return B;
  if (A.FKind == TKind::Zero) return B.FKind == TKind::Zero ? Zero(A.FNegative && B.FNegative) : B;
  if (B.FKind == TKind::Zero) return A;

  const bool Swap = B.FExponent > A.FExponent || (B.FExponent == A.FExponent && B.FMantissa > A.FMantissa);
  const TWideFloat& Big = Swap ? B : A;
  const TWideFloat& Small = Swap ? A : B;
  // Bit 127 is left free for a carry; 63 bits below the mantissa keep the rounding exact.
  const TU128 X{Big.FMantissa << 63, Big.FMantissa >> 1};
  const TU128 Y = ShiftRightSticky(TU128{Small.FMantissa << 63, Small.FMantissa >> 1},
                                   Big.FExponent - Small.FExponent);
  const TU128 S = A.FNegative == B.FNegative ? Add(X, Y) : Subtract(X, Y);
  if (IsZero(S)) return Zero(false);
  const int Shift = CountLeadingZeros(S);
  return RoundPack(Big.FNegative, Big.FExponent + 1 - Shift, ShiftLeft(S, Shift));
}

TWideFloat TWideFloatAccess::Product(const TWideFloat& A, const TWideFloat& B) {
  if (A.FKind == TKind::NaN || B.FKind == TKind::NaN) return PropagateNaN(A, B);
  const bool Negative = A.FNegative != B.FNegative;
  if (A.FKind == TKind::Infinite || B.FKind == TKind::Infinite) {
    return A.FKind == TKind::Zero || B.FKind == TKind::Zero ? DefaultNaN() : Infinity(Negative);
  }
  if (A.FKind == TKind::Zero || B.FKind == TKind::Zero) return Zero(Negative);
  TU128 P = Multiply(A.FMantissa, B.FMantissa);
  int32_t Exponent = A.FExponent + B.FExponent + 1;
  if (!(P.Hi & TopBit)) {
    P = ShiftLeft(P, 1);
    --Exponent;
  }
  return RoundPack(Negative, Exponent, P);
}

TWideFloat TWideFloatAccess::Quotient(const TWideFloat& A, const TWideFloat& B) {
  if (A.FKind == TKind::NaN || B.FKind == TKind::NaN) return PropagateNaN(A, B);
  const bool Negative = A.FNegative != B.FNegative;
  if (A.FKind == TKind::Infinite) return B.FKind == TKind::Infinite ? DefaultNaN() : Infinity(Negative);
  if (B.FKind == TKind::Infinite) return Zero(Negative);
  if (B.FKind == TKind::Zero) return A.FKind == TKind::Zero ? DefaultNaN() : Infinity(Negative);
  if (A.FKind == TKind::Zero) return Zero(Negative);
  // 64 quotient bits with the leading one at the top, 64 more, and whether any remain.
  const bool Larger = A.FMantissa >= B.FMantissa;
  const TU128 N = Larger ? TU128{A.FMantissa << 63, A.FMantissa >> 1} : TU128{0, A.FMantissa};
  uint64_t Remainder;
  const uint64_t Q = Divide(N, B.FMantissa, Remainder);
  const uint64_t Q2 = Divide(TU128{0, Remainder}, B.FMantissa, Remainder);
  const int32_t Exponent = A.FExponent - B.FExponent - (Larger ? 0 : 1);
  return RoundPack(Negative, Exponent, TU128{Q2 | uint64_t(Remainder != 0), Q});
}

TWideFloat TWideFloatAccess::Root(const TWideFloat& A) {
  if (A.FKind == TKind::NaN) return Quiet(A);
  if (A.FKind == TKind::Zero) return A;
  if (A.FNegative) return DefaultNaN();
  if (A.FKind == TKind::Infinite) return A;
  // A = N x 2^(T - J) with T - J even and N in [2^126, 2^128): its root has 64 bits.
  const int32_t T = A.FExponent - 63;
  const int J = (T - 63) % 2 == 0 ? 63 : 64;
  const TU128 N = J == 63 ? TU128{A.FMantissa << 63, A.FMantissa >> 1} : TU128{0, A.FMantissa};
  uint64_t R = 0;
  for (int Bit = 63; Bit >= 0; --Bit) {
    const uint64_t Candidate = R | (uint64_t(1) << Bit);
    if (!Less(N, Multiply(Candidate, Candidate))) R = Candidate;
  }
  int32_t Exponent = (T - J) / 2 + 63;
  // The root lies past R + 1/2 exactly when N - R^2 > R; it never lies on it (no ties).
  const TU128 Rest = Subtract(N, Multiply(R, R));
  if (Rest.Hi != 0 || Rest.Lo > R) {
    if (++R == 0) {
      R = TopBit;
      ++Exponent;
    }
  }
  return {TKind::Finite, false, Exponent, R};
}

bool TWideFloatAccess::MagnitudeLess(const TWideFloat& A, const TWideFloat& B) {
  if (A.FKind != B.FKind) return A.FKind < B.FKind;  // zero, finite, infinite
  if (A.FKind != TKind::Finite) return false;
  return A.FExponent < B.FExponent || (A.FExponent == B.FExponent && A.FMantissa < B.FMantissa);
}

using Access = TWideFloatAccess;

TWideFloat::TWideFloat(float F) {
  *this = Access::FromBinary(std::bit_cast<uint32_t>(F), 24, 8);
}

TWideFloat::TWideFloat(double D) {
  *this = Access::FromBinary(std::bit_cast<uint64_t>(D), 53, 11);
}

TWideFloat::TWideFloat(int32_t I) : TWideFloat(int64_t(I)) {}

TWideFloat::TWideFloat(int64_t I) {
  if (I == 0) return;
  const uint64_t Magnitude = I < 0 ? 0 - uint64_t(I) : uint64_t(I);
  *this = Access::FromScaled(I < 0, Magnitude, 0);
}

TWideFloat TWideFloat::FromBits(uint16_t SignExponent, uint64_t Mantissa) {
  const bool Negative = SignExponent >> 15;
  const int32_t Biased = SignExponent & 0x7FFF;
  if (Biased == 0x7FFF) {
    if ((Mantissa << 1) == 0) return Access::Infinity(Negative);
    return TWideFloat(TKind::NaN, Negative, 0, Mantissa);
  }
  if (Biased == 0) {
    if (Mantissa == 0) return Access::Zero(Negative);
    return Access::FromScaled(Negative, Mantissa, 1 - Bias - 63);
  }
  // An unnormal (leading bit clear) is no value: the x87 unit takes it as invalid.
  if (!(Mantissa & TopBit)) return Access::DefaultNaN();
  return TWideFloat(TKind::Finite, Negative, Biased - Bias, Mantissa);
}

uint16_t TWideFloat::SignExponent() const {
  const uint16_t Sign = uint16_t(FNegative ? 0x8000 : 0);
  switch (FKind) {
    case TKind::Zero: return Sign;
    case TKind::Infinite:
    case TKind::NaN: return Sign | 0x7FFF;
    case TKind::Finite: break;
  }
  return Sign | uint16_t(FExponent >= MinNormalExponent ? FExponent + Bias : 0);
}

uint64_t TWideFloat::Mantissa() const {
  switch (FKind) {
    case TKind::Zero: return 0;
    case TKind::Infinite: return TopBit;
    case TKind::NaN: return FMantissa;
    case TKind::Finite: break;
  }
  const int32_t Below = MinNormalExponent - FExponent;
  return Below <= 0 ? FMantissa : Below >= 64 ? 0 : FMantissa >> Below;
}

TWideFloat::operator float() const {
  return std::bit_cast<float>(uint32_t(Access::ToBinary(*this, 24, -126, 127, 127)));
}

TWideFloat::operator double() const {
  return std::bit_cast<double>(Access::ToBinary(*this, 53, -1022, 1023, 1023));
}

TWideFloat::operator int64_t() const {
  constexpr int64_t Indefinite = INT64_MIN;
  if (FKind == TKind::Zero) return 0;
  if (FKind != TKind::Finite || FExponent >= 63) return Indefinite;
  if (FExponent < 0) return 0;
  const uint64_t Magnitude = FMantissa >> (63 - FExponent);
  return FNegative ? -int64_t(Magnitude) : int64_t(Magnitude);
}

TWideFloat operator+(const TWideFloat& A, const TWideFloat& B) { return Access::Sum(A, B); }

TWideFloat operator-(const TWideFloat& A, const TWideFloat& B) {
  // A NaN operand comes back as it was, not negated.
  if (B.FKind == TWideFloat::TKind::NaN) return Access::PropagateNaN(A, B);
  return Access::Sum(A, -B);
}

TWideFloat operator*(const TWideFloat& A, const TWideFloat& B) { return Access::Product(A, B); }
TWideFloat operator/(const TWideFloat& A, const TWideFloat& B) { return Access::Quotient(A, B); }

TWideFloat operator-(const TWideFloat& A) {
  TWideFloat R = A;
  R.FNegative = !R.FNegative;
  return R;
}

TWideFloat Sqrt(const TWideFloat& A) { return Access::Root(A); }

bool operator==(const TWideFloat& A, const TWideFloat& B) {
  using TKind = TWideFloat::TKind;
  if (A.FKind == TKind::NaN || B.FKind == TKind::NaN) return false;
  if (A.FKind == TKind::Zero && B.FKind == TKind::Zero) return true;
  return A.FKind == B.FKind && A.FNegative == B.FNegative && A.FExponent == B.FExponent &&
         A.FMantissa == B.FMantissa;
}

bool operator<(const TWideFloat& A, const TWideFloat& B) {
  using TKind = TWideFloat::TKind;
  if (A.FKind == TKind::NaN || B.FKind == TKind::NaN) return false;
  if (A.FKind == TKind::Zero && B.FKind == TKind::Zero) return false;
  if (A.FNegative != B.FNegative) return A.FNegative;
  return A.FNegative ? Access::MagnitudeLess(B, A) : Access::MagnitudeLess(A, B);
}
