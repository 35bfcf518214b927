// Start-up cost of the textures: decoding each shipped JPEG, and the whole LoadTexture (decode,
// 32-bit bitmap, accessor).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/picture.h"
#include "renderer/textures.h"

namespace {

const char* const ShippedTextures[] = {"wall.jpg", "height.jpg"};

std::string ShippedTexture(int64_t Index) {
  return std::string(ORVANE_ASSETS_DIR) + "/" + ShippedTextures[Index];
}

void BM_PictureLoadFromFile(benchmark::State& State) {
  const std::string Path = ShippedTexture(State.range(0));
  for (auto _ : State) {
    TPicture Picture;
    Picture.LoadFromFile(Path);
    benchmark::DoNotOptimize(Picture.Graphic().Pixels.data());
  }
  State.SetLabel(ShippedTextures[State.range(0)]);
}
BENCHMARK(BM_PictureLoadFromFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The store only grows, so each iteration empties it again; the release is part of the time.
void BM_LoadTexture(benchmark::State& State) {
  const std::string Path = ShippedTexture(State.range(0));
  ReleaseTextures();
  for (auto _ : State) {
    benchmark::DoNotOptimize(LoadTexture(Path));
    ReleaseTextures();
  }
  State.SetLabel(ShippedTextures[State.range(0)]);
}
BENCHMARK(BM_LoadTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
