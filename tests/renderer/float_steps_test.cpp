#include "renderer/float_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

float Walk(float X, float D, int64_t Steps) {
  for (int64_t I = 0; I < Steps; ++I) X = X + D;
  return X;
}

bool SameBits(float A, float B) { return std::memcmp(&A, &B, sizeof A) == 0; }

}  // namespace

TEST(FloatSteps, AdvancingEqualsTheStepByStepWalk) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float X, D;
    int64_t Steps;
  } Cases[] = {
      {0.0f, 0.05f / 4, 800},        // from zero, through many binades
      {0.1f, -0.05f / 4, 800},       // down through zero and into the negatives
      {-3.0f, 0.001f, 5000},         // negative, shrinking, then growing past zero
      {1.0f, -1e-9f, 100},           // below half a spacing: stays, but not at a power of two
      {1.5f, 1e-9f, 100},            // stays put
      {1.00000012f, -1.55e-7f, 3},   // onto a power of two from above, where the spacing halves
      {1.0f, 1.0f / (1 << 23), 1 << 23},  // one spacing a step, from a power of two to the next
      {2.0f, -1e-3f, 2000},          // the spacing halves just below
      {1.00000024f, -1.1920929e-7f, 5},  // down onto a power of two, one spacing a step
      {1.0f - 1.0f / (1 << 24), 3.0f / (1 << 24), 10},  // ties, from an odd mantissa past 1
      {0.0f, 1.0f, 100},             // from zero into ever wider binades
      {4194304.0f, 0.125f, 64},      // a tie: halfway between floats, rounds to even
      {4194304.5f, 0.375f, 64},      // a tie away from a power of two
      {100.0f, 1e30f, 4},            // the step dwarfs the value
      {3e38f, 1e37f, 10},            // overflow to infinity
      {Tiny, Tiny, 1000},            // denormals
      {5e-39f, 1e-41f, 300000},      // denormals into the lowest binade
      {1e-38f, -3e-41f, 300000},     // and back down towards zero
      {1.0f, NaN, 3}, {Inf, 1.0f, 3}, {1.0f, Inf, 3}, {-0.0f, 0.0f, 3},
  };
  for (const Case& C : Cases) {
    for (int64_t Steps : {int64_t(0), int64_t(1), int64_t(7), C.Steps}) {
      EXPECT_TRUE(SameBits(AdvanceFloat(C.X, C.D, Steps), Walk(C.X, C.D, Steps)))
          << C.X << " + " << C.D << " x " << Steps;
    }
  }
}

// Span and edge walks: a start and a step of the sizes 1/w, u/w and window columns take.
TEST(FloatSteps, RandomWalksAgreeToTheBit) {
  std::mt19937 Random(1234);
  std::uniform_real_distribution<float> Start(-1000.0f, 1000.0f), Log(-12.0f, 3.0f);
  std::uniform_int_distribution<int> Sign(0, 1), Steps(0, 3000);
  for (int I = 0; I < 20000; ++I) {
    float X = Start(Random) * std::pow(10.0f, Log(Random) - 2);
    const float D = (Sign(Random) ? 1.0f : -1.0f) * std::pow(10.0f, Log(Random));
    if (I % 7 == 0) X = 0.0f;
    const int64_t N = Steps(Random);
    ASSERT_TRUE(SameBits(AdvanceFloat(X, D, N), Walk(X, D, N))) << X << " + " << D << " x " << N;
  }
}

// A walk from zero: k x d is exact for small k, and in one binade every step is a tie.
TEST(FloatSteps, WalksFromZeroThroughTiesAgreeToTheBit) {
  std::mt19937 Random(99);
  std::uniform_int_distribution<uint32_t> Mantissa(0, (1u << 23) - 1);
  std::uniform_int_distribution<int> Exponent(100, 130), Sign(0, 1);
  for (int I = 0; I < 5000; ++I) {
    const uint32_t Bits = (uint32_t(Sign(Random)) << 31) | (uint32_t(Exponent(Random)) << 23) | Mantissa(Random);
    const float D = std::bit_cast<float>(Bits);
    for (float Start : {0.0f, D, -D, 3 * D}) {
      ASSERT_TRUE(SameBits(AdvanceFloat(Start, D, 2000), Walk(Start, D, 2000))) << Start << " + " << D;
    }
  }
}
