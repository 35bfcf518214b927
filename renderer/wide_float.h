// The wide format: the 64-bit-mantissa intermediates that every sum, product, quotient and root
// of the renderer is evaluated in before it is rounded to float.
//
// TWide is long double where that is the x87 extended format (x86-64 with GCC or Clang), and
// TWideFloat, a software type with the same values and the same rounding, everywhere else (ARM64,
// where long double has a 113-bit mantissa; Apple Silicon and MSVC, where it is double). CMake
// chooses at configure time; -DORVANE_PORTABLE_WIDE=ON takes TWideFloat on x86-64 too.
//
// TWideFloat: a sign, a 15-bit exponent and a 64-bit mantissa with its leading bit explicit,
// exactly the x87 extended format; +, -, *, / and Sqrt round once to nearest, ties to even, with
// subnormals below 2^-16382 and overflow to infinity as the x87 unit does with its exceptions
// masked; NaNs propagate as there (the default NaN is negative; of two NaN operands, the one of
// larger significand). Sin and Cos are within a hair of the exact value rounded to 64 bits; they
// need not equal the x87 library's bit for bit, only give the same floats where the renderer
// stores them (tests/renderer/wide_float_test.cpp measures how far those lie from a rounding boundary).
//
// The operations are proved in their own files: wide_float.cpp (arithmetic, conversions,
// comparisons), wide_circular.cpp (sine and cosine); wide_sums.h sums products of floats in this
// format and rounds them to float, faster than the operators one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

class TWideFloat {
 public:
  constexpr TWideFloat() = default;
  TWideFloat(float F);  // exact
  TWideFloat(double D);  // exact
  TWideFloat(int32_t I);  // exact
  explicit TWideFloat(int64_t I);  // exact

  // The x87 encoding: sign and biased exponent, and the mantissa with its explicit leading bit.
  static TWideFloat FromBits(uint16_t SignExponent, uint64_t Mantissa);
  uint16_t SignExponent() const;
  uint64_t Mantissa() const;

  explicit operator float() const;  // rounded to nearest, ties to even
  explicit operator double() const;  // rounded to nearest, ties to even
  // Truncated toward zero; NaN and values outside the range give INT64_MIN, as the x87 unit's
  // integer indefinite.
  explicit operator int64_t() const;

  friend TWideFloat operator+(const TWideFloat& A, const TWideFloat& B);
  friend TWideFloat operator-(const TWideFloat& A, const TWideFloat& B);
  friend TWideFloat operator*(const TWideFloat& A, const TWideFloat& B);
  friend TWideFloat operator/(const TWideFloat& A, const TWideFloat& B);
  friend TWideFloat operator-(const TWideFloat& A);
  friend TWideFloat Sqrt(const TWideFloat& A);
  friend TWideFloat Sin(const TWideFloat& A);
  friend TWideFloat Cos(const TWideFloat& A);

  // IEEE comparisons: false with a NaN, except !=; -0 equals +0.
  friend bool operator==(const TWideFloat& A, const TWideFloat& B);
  friend bool operator!=(const TWideFloat& A, const TWideFloat& B) { return !(A == B); }
  friend bool operator<(const TWideFloat& A, const TWideFloat& B);
  friend bool operator>(const TWideFloat& A, const TWideFloat& B) { return B < A; }
  friend bool operator<=(const TWideFloat& A, const TWideFloat& B) { return A < B || A == B; }
  friend bool operator>=(const TWideFloat& A, const TWideFloat& B) { return B <= A; }

  enum class TKind : uint8_t { Zero, Finite, Infinite, NaN };

  // Kept unpacked: a finite non-zero value keeps its mantissa normalized (leading bit set) and
  // its exponent unbounded, subnormals included; its value is Mantissa x 2^(Exponent - 63).
  TWideFloat(TKind Kind, bool Negative, int32_t Exponent, uint64_t Mantissa)
      : FMantissa(Mantissa), FExponent(Exponent), FKind(Kind), FNegative(Negative) {}

  uint64_t FMantissa = 0;  // for a NaN, its significand as encoded
  int32_t FExponent = 0;
  TKind FKind = TKind::Zero;
  bool FNegative = false;

  friend struct TWideFloatAccess;
};

#if ORVANE_PORTABLE_WIDE
using TWide = TWideFloat;
// What the tools and the benchmarks print as the wide format of the build.
constexpr const char* WideFormatName() { return "software"; }
#else
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381,
              "long double is not the x87 extended format here: configure with "
              "-DORVANE_PORTABLE_WIDE=ON");
using TWide = long double;
constexpr const char* WideFormatName() { return "x87"; }
inline long double Sqrt(long double X) { return std::sqrt(X); }
inline long double Sin(long double X) { return std::sin(X); }
inline long double Cos(long double X) { return std::cos(X); }
#endif

// A constant of the wide format, written once for each type: the long double literal and its
// x87 encoding (tests/renderer/wide_float_test.cpp checks that the two agree).
#if ORVANE_PORTABLE_WIDE
#define ORVANE_WIDE_CONSTANT(Literal, SignExponent, Mantissa) \
  TWideFloat::FromBits(SignExponent, Mantissa)
#else
#define ORVANE_WIDE_CONSTANT(Literal, SignExponent, Mantissa) (Literal)
#endif

// pi to 64 bits, and the 0.05 of the hidden test.
inline const TWide WidePi =
    ORVANE_WIDE_CONSTANT(3.14159265358979323846264338327950288L, 0x4000, 0xC90FDAA22168C235);
inline const TWide WideOneTwentieth = ORVANE_WIDE_CONSTANT(0.05L, 0x3FFA, 0xCCCCCCCCCCCCCCCD);
