#include "renderer/column_walk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "renderer/backbuffer.h"
#include "renderer/double_shortcuts.h"
#include "renderer/float_steps.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 headers start some results from deliberately undefined registers and then
// warn about them.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "renderer/lanes.h"
#define ORVANE_X86_WALKS 1  // 4 lanes (SSE4.1), 8 (AVX2) and 16 (AVX-512), as the processor has them
#define ORVANE_LANES4_WALK 1
#elif (defined(__aarch64__) && defined(__ARM_NEON)) || defined(__wasm_simd128__)
#include "renderer/lanes.h"
#define ORVANE_LANES4_WALK 1  // NEON, which every ARM64 processor has, or SIMD128 when built for it
#endif

void TRunning::Advance(int64_t Steps) {
  U = AdvanceFloat(U, DU, Steps);
  V = AdvanceFloat(V, DV, Steps);
  Z = AdvanceFloat(Z, DZ, Steps);
}

namespace {

// ---- one column at a time -------------------------------------------------------------------

// The frame pixel for texture coordinates (S, T): the texel's red, green and blue as $00RRGGBB,
// or the fixed green outside the texture.
inline uint32_t TexelColour(const TTexels& Texels, float S, float T) {
  const uint32_t TX = TexelIndex(Texels.ScaleX, S, Texels.MaxX);
  const uint32_t TY = TexelIndex(Texels.ScaleY, T, Texels.MaxY);
  if (TX > Texels.MaxX || TY > Texels.MaxY) return OutsideTextureColor;
  // Bytes blue, green, red, x: the word without its fourth byte is the frame pixel.
  uint32_t Word;
  std::memcpy(&Word, Texels.Row0 + intptr_t(TY) * Texels.RowStep + 4 * intptr_t(TX), 4);
  return Word & 0x00FFFFFFu;
}

int32_t WalkPlain(const TRunning& From, int32_t Skipped, const TCursor& At, int32_t Count,
                  const TTexels& Texels) {
  TRunning R = From;
  R.Advance(Skipped);
  TCursor C = At;
  int32_t Drawn = 0;
  for (int32_t I = 0; I < Count; ++I) {
    if (*C.Depth < R.Z) {  // strict: an equal 1/w keeps the earlier pixel
      *C.Depth = R.Z;
      ++Drawn;
      const float Reciprocal = 1.0f / R.Z;  // R.Z > 0: the depth plane holds nothing below 0
      const uint32_t Pixel = TexelColour(Texels, R.U * Reciprocal, R.V * Reciprocal);
      C.Colour[0] = Pixel;
      C.Colour[C.PlaneWords] = Pixel;  // plane 1 keeps a copy of every pixel written
    }
    R.Advance();
    C.Advance(1);
  }
  return Drawn;
}

// ---- many columns at a time: one walk, included once per instruction set ---------------------

#if ORVANE_LANES4_WALK
namespace lanes4 {
using TLanes = TLanes4;
constexpr int32_t PlainBelow = 2 * TLanes::Count;
// Hidden stretches 16 columns at a time (SkipHidden): fewer instructions than block by block at
// four lanes and at eight (by two blocks). The 16-lane walk's blocks are that long already: 1
// leaves it out.
constexpr int32_t HiddenGroup = 4;
#if ORVANE_X86_WALKS
#define ORVANE_LANE_TARGET ORVANE_SSE41
#else
#define ORVANE_LANE_TARGET
#endif
#include "renderer/lane_walk.inc"
#undef ORVANE_LANE_TARGET
}  // namespace lanes4
#endif

#if ORVANE_X86_WALKS

namespace avx2 {
using TLanes = TLanes8;
constexpr int32_t PlainBelow = 0;
constexpr int32_t HiddenGroup = 2;
#define ORVANE_LANE_TARGET ORVANE_AVX2
#include "renderer/lane_walk.inc"
#undef ORVANE_LANE_TARGET
}  // namespace avx2

namespace avx512 {
using TLanes = TLanes16;
constexpr int32_t PlainBelow = 0;
constexpr int32_t HiddenGroup = 1;
#define ORVANE_LANE_TARGET ORVANE_AVX512
#include "renderer/lane_walk.inc"
#undef ORVANE_LANE_TARGET
}  // namespace avx512

// Asked on first use, which may come from another file's static initialisers: hence the
// explicit __builtin_cpu_init.
bool HasAvx2() {
  static const bool Has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return Has;
}
bool HasAvx512() {
  static const bool Has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));
  return Has;
}
bool HasSse41() {  // and POPCNT, which the 4-lane walk is compiled with too
  static const bool Has = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.1") &&
                                                     __builtin_cpu_supports("popcnt"));
  return Has;
}

#endif

// The walk span filling takes, chosen on first use and by SetColumnWalk. Render threads read it;
// it changes only between frames.
struct TChosenWalk {
  std::atomic<TColumnWalk> Kind;
  std::atomic<TWalk> Walk;
};
TChosenWalk& Chosen() {
  static TChosenWalk Walk{DefaultColumnWalk(), ColumnWalkOf(DefaultColumnWalk())};
  return Walk;
}

}  // namespace

TColumnWalk BestColumnWalk() {
#if ORVANE_X86_WALKS
  if (HasAvx512()) return TColumnWalk::Lanes16;
  if (HasAvx2()) return TColumnWalk::Lanes8;
  if (HasSse41()) return TColumnWalk::Lanes4;
  return TColumnWalk::Plain;
#elif ORVANE_LANES4_WALK
  return TColumnWalk::Lanes4;
#else
  return TColumnWalk::Plain;
#endif
}

// On x86-64 the 4-lane walk gains nothing on the plain one: SSE4.1 has neither a gather nor masked
// loads and stores, its two-operand instructions copy registers the wider sets do not, and its 16
// registers are too few for the walk's state. It runs fewer instructions than the plain walk, yet
// takes as long or a little longer (docs/performance.md). So a processor whose widest is SSE4.1
// draws the plain way unless asked. NEON and SIMD128 keep the 4-lane walk: x86-64's timings say
// nothing about them.
TColumnWalk DefaultColumnWalk() {
#if ORVANE_X86_WALKS
  if (BestColumnWalk() == TColumnWalk::Lanes4) return TColumnWalk::Plain;
#endif
  return BestColumnWalk();
}

TWalk ColumnWalkOf(TColumnWalk Kind) {
  switch (std::min(Kind, BestColumnWalk())) {
#if ORVANE_X86_WALKS
    case TColumnWalk::Lanes16: return avx512::WalkLanes;
    case TColumnWalk::Lanes8: return avx2::WalkLanes;
#endif
#if ORVANE_LANES4_WALK
    case TColumnWalk::Lanes4: return lanes4::WalkLanes;
#endif
    default: return WalkPlain;
  }
}

const char* ColumnWalkName(TColumnWalk Kind) {
  switch (Kind) {
    case TColumnWalk::Lanes4: return "wide4";
    case TColumnWalk::Lanes8: return "wide8";
    case TColumnWalk::Lanes16: return "wide16";
    default: return "plain";
  }
}

void SetColumnWalk(TColumnWalk Kind) {
  Chosen().Kind.store(std::min(Kind, BestColumnWalk()), std::memory_order_relaxed);
  Chosen().Walk.store(ColumnWalkOf(Kind), std::memory_order_relaxed);
}

TColumnWalk CurrentColumnWalk() { return Chosen().Kind.load(std::memory_order_relaxed); }

TWalk ChosenColumnWalk() { return Chosen().Walk.load(std::memory_order_relaxed); }
