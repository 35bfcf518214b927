// Sums of products of floats in the wide format (wide_float.h), each rounded once to float: the
// matrix rows of the transforms and the window mapping. With the x87 unit the products and sums
// are long double operations; with the software format (TWideFloat) they are found faster than
// by its operators one by one, and give the same float: mostly in doubles, where the argument on
// TWideSums::SureEnds shows the float settled; else exactly, by the doubles where they are exact
// (ExactInDoubles) or in integers (wide_sums.cpp). tests/renderer/wide_float_test.cpp compares
// them with the operators and the x87 unit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "renderer/wide_float.h"

struct TWideSums {
  // Lanes sums at once: Out[L] is A[0][L] x B[0][L] + A[1][L] x B[1][L] + ... + A[N - 1][L] x
  // B[N - 1][L], summed from the left, every product and sum rounded to 64 bits as TWideFloat's
  // operators round them, and the total rounded once to float: the same float as those
  // operators give, found faster. Mostly in doubles, inline (see SureEnds); else by the doubles'
  // own sums where they are exact (see ExactInDoubles), in integers (wide_sums.cpp says why), or
  // by the operators. The lanes are a matrix's four rows or the two window coordinates. Each
  // lane's sum is written on its own and the test is a few bit operations for all lanes, then
  // one branch: so GCC keeps the lanes side by side in vectors of doubles, sums and test alike,
  // on x86-64 and ARM64, where a test and a branch a lane, and the factors copied into lanes,
  // took about twice the instructions. Emscripten's Clang 14 finds vectors not worth it here and
  // sums lane by lane, still without a branch a lane.
  template <int N, int Lanes>
  static void SumsOfProducts(const float (&A)[N][Lanes], const float (&B)[N][Lanes],
                             float (&Out)[Lanes]) {
    Sums<N, Lanes>(A, [&B](int K, int L) { return B[K][L]; }, Out);
  }
  // The same with one factor for all lanes in each product (B[K] in every lane, as a matrix
  // times a vector has it), not copied into lanes first.
  template <int N, int Lanes>
  static void SumsOfProducts(const float (&A)[N][Lanes], const float (&B)[N], float (&Out)[Lanes]) {
    Sums<N, Lanes>(A, [&B](int K, int) { return B[K]; }, Out);
  }
  // The same float without the doubles' shortcut.
  static float ExactSumOfProducts(const float* A, const float* B, int N);

 private:
  // SumsOfProducts with B[K][L] as Factor(K, L).
  template <int N, int Lanes, class TFactor>
  static void Sums(const float (&A)[N][Lanes], TFactor Factor, float (&Out)[Lanes]) {
    static_assert(N >= 2 && N <= 4, "the doubles' bound counts at most three sums, and "
                                    "ExactInDoubles at least one");
    float High[Lanes];
    for (int L = 0; L < Lanes; ++L) {
      double Sum = double(A[0][L]) * double(Factor(0, L)), Size = std::fabs(Sum);
      for (int K = 1; K < N; ++K) {
        const double Product = double(A[K][L]) * double(Factor(K, L));
        Sum += Product;
        Size += std::fabs(Product);
      }
      SureEnds(Sum, Size, Out[L], High[L]);
    }
    uint32_t Unsure = 0;
    for (int L = 0; L < Lanes; ++L) Unsure |= Unsettled(Out[L], High[L]);
    if (Unsure == 0) return;
    for (int L = 0; L < Lanes; ++L) {
      if (Unsettled(Out[L], High[L]) == 0) continue;
      float ALane[N], BLane[N];
      for (int K = 0; K < N; ++K) {
        ALane[K] = A[K][L];
        BLane[K] = Factor(K, L);
      }
      float Rounded;
      Out[L] = ExactInDoubles(ALane, BLane, N, Rounded) ? Rounded
                                                        : ExactSumOfProducts(ALane, BLane, N);
    }
  }

  // Why doubles mostly tell the float at once. A product of two floats is exact in double (48
  // bits; exponents within 2^+-298). Summed in double from the left, as the operators sum, each of
  // at most three sums is off by at most 2^-53 of its size, so the double sum S is within
  // 3 x 2^-53 x T of the exact sum, T being the sum of the products' sizes; the operators' 64-bit
  // sums are within 3 x 2^-64 x T of it: together less than 2^-51 x T. S - 2^-49 x T and
  // S + 2^-49 x T (2^-49 leaves room for the roundings of the test itself) therefore lie below
  // and above both: T x 2^-49 is exact, and each end, below 1.01 T in size, rounds to double by
  // at most 2^-52.9 x T, so the ends stay farther than 2^-49.1 x T from S. Rounding to float is
  // monotonic: where both ends round to one float F, every value between them does, the exact
  // sum and the operators' included. That is the test: Low and High, the ends rounded to float,
  // are one float, and then Low is F. (It is the same as asking whether S lies farther than
  // 2^-49 x T from the two midpoints between F and its neighbours, without finding F's binade
  // and spacing, which vectorize badly.)
  //
  // Zero and the subnormals (where the signs of zeros decide), infinities and NaN (from a sum
  // beyond the floats, or from a product that is not finite) are left to the exact paths.
  static void SureEnds(double S, double T, float& Low, float& High) {
    const double Margin = T * 0x1p-49;
    Low = static_cast<float>(S - Margin);
    High = static_cast<float>(S + Margin);
  }
  // Zero where Low and High are one float, normal in size: then the sum rounds surely to it.
  // Integer operations, so that the lanes' tests are one OR together.
  static uint32_t Unsettled(float Low, float High) {
    const uint32_t Bits = std::bit_cast<uint32_t>(Low), Exponent = Bits & 0x7F800000u;
    return (Bits ^ std::bit_cast<uint32_t>(High)) | uint32_t(Exponent == 0) |
           uint32_t(Exponent == 0x7F800000u);
  }
  // Whether the double sums were exact, every one (Fast2Sum: an exact sum A + B = C gives C - A
  // = B and C - B = A; an inexact one fails the test whose subtrahend is the larger operand, as
  // that difference is exact; a sum with an infinite or NaN operand fails, as infinity minus
  // infinity is NaN). Then the double sum S is the exact sum, and so are the operators' sums,
  // which have more bits, with the signs of zeros following the same rules in both: S rounded to
  // float (into Rounded) is their float, also at a point halfway between two floats, where the
  // test above must fail. The window mapping's x 0.5 + 0.5 lands there for about one corner in
  // two. N is at least 2.
  static bool ExactInDoubles(const float* A, const float* B, int N, float& Rounded) {
    double Sum = double(A[0]) * double(B[0]);
    for (int K = 1; K < N; ++K) {
      const double Product = double(A[K]) * double(B[K]), Next = Sum + Product;
      if (Next - Sum != Product || Next - Product != Sum) return false;
      Sum = Next;
    }
    Rounded = static_cast<float>(Sum);
    return true;
  }

};

// Lanes sums ((A[0][L] x B[0][L] + A[1][L] x B[1][L]) + A[2][L] x B[2][L]) + ... in the wide
// format, each rounded to float into Out[L]: the window mapping of the edge stage.
template <int N, int Lanes>
inline void WideDots(const float (&A)[N][Lanes], const float (&B)[N][Lanes], float (&Out)[Lanes]) {
#if ORVANE_PORTABLE_WIDE
  TWideSums::SumsOfProducts(A, B, Out);
#else
  for (int L = 0; L < Lanes; ++L) {
    TWide Sum = TWide(A[0][L]) * B[0][L];
    for (int K = 1; K < N; ++K) Sum = Sum + TWide(A[K][L]) * B[K][L];
    Out[L] = static_cast<float>(Sum);
  }
#endif
}

// Out := M . V for a column-major 4 x 4 matrix: Out[I] = ((M[I] V[0] + M[I + 4] V[1]) +
// M[I + 8] V[2]) + M[I + 12] V[3], each as WideDots sums it. The x87 unit takes the rows one by
// one straight from memory (passed through lane arrays, its operands went through the vector
// registers, which took longer).
inline void WideMatrixTimes(const float (&M)[16], const float (&V)[4], float (&Out)[4]) {
#if ORVANE_PORTABLE_WIDE
  float Columns[4][4];
  for (int K = 0; K < 4; ++K)
    for (int I = 0; I < 4; ++I) Columns[K][I] = M[4 * K + I];
  TWideSums::SumsOfProducts(Columns, V, Out);
#else
  for (int I = 0; I < 4; ++I) {
    TWide Sum = TWide(M[I]) * V[0];
    for (int K = 1; K < 4; ++K) Sum = Sum + TWide(M[I + 4 * K]) * V[K];
    Out[I] = static_cast<float>(Sum);
  }
#endif
}
