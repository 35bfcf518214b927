// Running sums x, x + d, (x + d) + d, ... rounded to float at every step, advanced many steps at
// a time with exactly the results of the step-by-step walk.
//
// Why a jump is exact. Within one binade the floats lie a constant u apart: its values are whole
// multiples m u, and the bit pattern counts with m. A step adds d = q u, and the exact sum
// (m + q) u rounds to the multiple nearest to it, (m + s) u with s the whole number nearest to q,
// as long as that multiple has neighbours u away on both sides, that is, it is not the binade's
// first float (below which the spacing halves). The one choice is a tie, q a whole number and a
// half: then s is whichever neighbour makes m + s even, so the sum's m is even whatever m was.
// Hence, once a step has gone from a value in the binade to a value in the binade, the next step
// moves the bit pattern by the s that every later step takes too, for as long as the sums stay in
// the binade past its first float: without a tie s never changes, and with a tie every step now
// starts from an even m. AdvanceFloat takes those two real steps and jumps as far as the binade
// allows.
//
// Denormals share the lowest binade's spacing: the two count on as one binade, from zero.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

namespace FloatSteps {

// The bit pattern of the first float of the binade of Bits, sign included; the lowest binade
// (with the denormals) starts at zero. Infinities and NaNs have none: UINT32_MAX.
inline uint32_t BinadeStart(uint32_t Bits) {
  const uint32_t Exponent = (Bits >> 23) & 0xFF;
  if (Exponent == 0xFF) return UINT32_MAX;
  return (Bits & 0x80000000u) | (Exponent <= 1 ? 0u : Exponent << 23);
}

// How many more steps of Step (bit patterns, not zero) from Bits stay in the binade that starts
// at Start, past its first float.
inline int64_t RoomInBinade(uint32_t Start, uint32_t Bits, int64_t Step) {
  const int64_t Floats = (Start & 0x7FFFFFFFu) == 0 ? int64_t(1) << 24 : int64_t(1) << 23;
  const int64_t Low = int64_t(Start) + 1, High = int64_t(Start) + Floats - 1;
  const int64_t Room = Step > 0 ? High - int64_t(Bits) : int64_t(Bits) - Low;
  // The whole quotient, through doubles: an integer division costs tens of cycles in the wide
  // walk's loop. A quotient q = Room / |Step| short of a whole number k lies at least 1 / |Step|
  // below it, more than its rounding error, 2^-53 q, as Room < 2^53: so the truncation is k - 1.
  return int64_t(double(Room) / double(Step > 0 ? Step : -Step));
}

// How many more steps after B move the bit pattern by B - A each, exactly as the additions do,
// where X, A = X + D and B = A + D are three running sums in a row: every one when that step
// changes no bit (then none ever does), as many as stay in the binade past its first float when
// X and B lie in one binade (and so A, between them) with B past its first float, and otherwise
// none known.
inline int64_t ExactStepsAfter(uint32_t XBits, uint32_t ABits, uint32_t BBits) {
  if (BBits == ABits) return INT64_MAX;
  const uint32_t Start = BinadeStart(XBits);
  if (Start == UINT32_MAX || BinadeStart(BBits) != Start || BBits == Start) return 0;
  return RoomInBinade(Start, BBits, int64_t(BBits) - int64_t(ABits));
}

}  // namespace FloatSteps

// X after Steps additions of D, each rounded to float.
inline float AdvanceFloat(float X, float D, int64_t Steps) {
  using namespace FloatSteps;
  while (Steps > 0) {
    const float A = X + D;
    const float B = A + D;
    const uint32_t XBits = std::bit_cast<uint32_t>(X), ABits = std::bit_cast<uint32_t>(A),
                   BBits = std::bit_cast<uint32_t>(B);
    // A step that changes no bit changes none ever after (infinities, NaNs, tiny steps).
    if (Steps == 1 || ABits == XBits) return A;
    if (Steps == 2 || BBits == ABits) return B;
    Steps -= 2;
    const int64_t Jump = std::min(Steps, ExactStepsAfter(XBits, ABits, BBits));
    X = std::bit_cast<float>(uint32_t(int64_t(BBits) + Jump * (int64_t(BBits) - int64_t(ABits))));
    Steps -= Jump;
  }
  return X;
}
