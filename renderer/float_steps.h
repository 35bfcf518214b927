// Running sums x, x + d, (x + d) + d, ... rounded to float at every step, advanced many steps at
// a time with exactly the results of the step-by-step walk.
//
// While the sum stays inside one binade its bit pattern moves by a constant: with u the spacing
// of x's binade and d = q u, the exact sum x + d lies within half a spacing of x + round(q) u,
// and rounds there as long as that point is neither the first nor the last float of the binade,
// next to which the spacing changes. A tie (q a whole number and a half) rounds to the even
// mantissa, which moves by a constant too once it is even. Denormals share the lowest binade's
// spacing. Zero, infinities and NaNs are walked one step at a time.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The stretch of bit patterns a running sum x, x + d, ... moves through by one constant step.
// Every value from x on is x's bit pattern plus k x BitStep for as long as each of them lies
// within Low .. High (compared as unsigned, sign bit included); x itself need not.
struct TFloatStretch {
  int32_t BitStep;
  uint32_t Low, High;  // Low > High: not even the next value follows by the step

  // The value Steps steps on from the value Bits of the stretch, into Last, when it lies within
  // the stretch. So then do the values before it: they move one way.
  bool Reaches(uint32_t Bits, int64_t Steps, uint32_t& Last) const {
    if (Steps > int64_t(1) << 30) return false;  // far beyond any stretch, and no overflow
    const int64_t Value = int64_t(Bits) + Steps * BitStep;
    Last = uint32_t(Value);
    return Value >= int64_t(Low) && Value <= int64_t(High);
  }
};

// A sum that stays where it is for good: a zero step, a step below half a spacing, and the
// infinities and NaNs that a step leaves as they are.
constexpr TFloatStretch StretchForever{0, 0, UINT32_MAX};

inline TFloatStretch FloatStretch(float X, float D) {
  constexpr int32_t Mantissas = 1 << 23;
  constexpr TFloatStretch None{0, 1, 0};
  const uint32_t Bits = std::bit_cast<uint32_t>(X);
  const int32_t Exponent = int32_t(Bits >> 23) & 0xFF;
  if (D == 0.0f && !(X == 0.0f && std::signbit(X) && !std::signbit(D))) return StretchForever;
  if (X == 0.0f || Exponent == 0xFF || !std::isfinite(D)) return None;
  // Denormals have the spacing of the lowest binade: the two form one stretch of equal spacing,
  // through which the bit pattern counts on without a break.
  const int32_t Spacing = std::max(Exponent, 1);
  const uint32_t Sign = Bits & 0x80000000u;
  const uint32_t Magnitude = Bits & 0x7FFFFFFFu;
  // The first and the last float of the stretch are left out: next to them the spacing changes
  // (or the sign would).
  const uint32_t Low = Spacing == 1 ? 1 : (uint32_t(Exponent) << 23) + 1;
  const uint32_t High = Spacing == 1 ? 2 * Mantissas - 1 : (uint32_t(Exponent) << 23) + Mantissas - 1;
  // d in spacings of x's binade, exactly: a power of two scales without rounding.
  const double Q = double(D) * std::bit_cast<double>(uint64_t(1023 + 150 - Spacing) << 52);
  if (!(std::fabs(Q) < Mantissas)) return None;
  // The magnitude moves by A spacings each step: the bits hold the magnitude, so a negative x
  // takes the step the other way.
  const double A = Sign ? -Q : Q;
  constexpr double Shift = 4503599627370496.0;  // 2^52: adding it rounds to an integer
  const double Nearest = A >= 0 ? (A + Shift) - Shift : (A - Shift) + Shift;
  int32_t BitStep = int32_t(Nearest);
  if (std::fabs(A - Nearest) == 0.5) {
    // A tie rounds to the even mantissa: from an even one, always by the even one of the two
    // neighbouring whole steps. From an odd one, one step by itself makes it even.
    if (Magnitude % 2 != 0) return None;
    const int32_t Below = int32_t(A - 0.5);
    BitStep = Below % 2 == 0 ? Below : Below + 1;
  }
  // Below half a spacing the sum stays at x, unless x is the first of its binade and the step
  // goes down, where the spacing halves.
  if (BitStep == 0) return Magnitude >= Low && Magnitude <= High ? StretchForever : None;
  return {BitStep, Sign | Low, Sign | High};
}

struct TFloatRun {
  int32_t BitStep;  // added to the bit pattern at every step of the run
  int64_t Steps;    // steps the run allows from x; 0 where x must be walked step by step
};

// The run of stretch S from the value Bits.
inline TFloatRun RunOf(const TFloatStretch& S, uint32_t Bits) {
  if (S.BitStep > 0) return {S.BitStep, Bits <= S.High ? (S.High - Bits) / uint32_t(S.BitStep) : 0};
  if (S.BitStep < 0) return {S.BitStep, Bits >= S.Low ? (Bits - S.Low) / uint32_t(-S.BitStep) : 0};
  return {0, S.Low <= S.High ? INT64_MAX : 0};
}

inline TFloatRun FloatRun(float X, float D) { return RunOf(FloatStretch(X, D), std::bit_cast<uint32_t>(X)); }

inline float StepBits(float X, int32_t BitStep, int64_t Steps) {
  return std::bit_cast<float>(uint32_t(int64_t(std::bit_cast<uint32_t>(X)) + BitStep * Steps));
}

// X after Steps additions of D, each rounded to float.
inline float AdvanceFloat(float X, float D, int64_t Steps) {
  while (Steps > 0) {
    const TFloatStretch S = FloatStretch(X, D);
    uint32_t Last;
    if (S.Reaches(std::bit_cast<uint32_t>(X), Steps, Last)) return std::bit_cast<float>(Last);
    const TFloatRun Run = RunOf(S, std::bit_cast<uint32_t>(X));
    if (Run.Steps == 0) {
      const float Next = X + D;
      // A step that changes no bit changes none ever after (infinities, NaNs, tiny steps).
      if (std::bit_cast<uint32_t>(Next) == std::bit_cast<uint32_t>(X)) return X;
      X = Next;
      --Steps;
      continue;
    }
    const int64_t Taken = Run.Steps < Steps ? Run.Steps : Steps;
    X = StepBits(X, Run.BitStep, Taken);
    Steps -= Taken;
  }
  return X;
}
