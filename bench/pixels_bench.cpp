// Texel reads through the bound 32-bit getter, the one call span filling makes per drawn pixel.
#include <benchmark/benchmark.h>

#include "pixels/quick_pixels.h"
#include "platform/bitmap.h"
#include "testkit/bitmaps.h"

namespace {

constexpr int TextureSize = 256;

void FillWithPattern(TQuickPixels& Pixels) {
  for (int Y = 0; Y < TextureSize; ++Y)
    for (int X = 0; X < TextureSize; ++X) Pixels.SetPixel(X, Y, TColor(X * 0x010203 ^ Y));
}

void BM_GetPixel32EveryTexel(benchmark::State& State) {
  auto Bitmap = Fixtures::MakeBitmap(pf32bit, TextureSize, TextureSize);
  TQuickPixels Pixels;
  Pixels.Attach(*Bitmap);
  FillWithPattern(Pixels);

  for (auto _ : State) {
    for (int Y = 0; Y < TextureSize; ++Y) {
      for (int X = 0; X < TextureSize; ++X) benchmark::DoNotOptimize(Pixels.GetPixel(X, Y));
    }
  }
  State.SetItemsProcessed(State.iterations() * TextureSize * TextureSize);
  // ns per texel: the reciprocal of items_per_second, also reported directly.
  State.counters["ns_per_texel"] = benchmark::Counter(
      double(State.iterations()) * TextureSize * TextureSize,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetPixel32EveryTexel);

}  // namespace
