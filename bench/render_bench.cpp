// The rasterizer's stages on whole frames of the demo, at the four quarter ticks of the orbit.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/frame.h"
#include "app/headless.h"
#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/column_walk.h"
#include "renderer/edges.h"
#include "renderer/spans.h"

namespace {

// The demo as the window program starts it, once for every benchmark of this file.
THeadlessDemo& StartDemoOnce() {
  static THeadlessDemo& Demo = []() -> THeadlessDemo& {
    std::filesystem::current_path(ORVANE_ASSETS_DIR);
    static THeadlessDemo Started;
    return Started;
  }();
  return Demo;
}

// The frame at Tick up to its spans.
void PrepareFrame(int32_t Tick) {
  StartDemoOnce().RenderStages(uint32_t(Tick), TFrameStage::Edges);
}

// The triangles set up and their edges scanned, into a cleared buffer each time (the clear is
// timed with them).
void BM_ScanEdges(benchmark::State& State) {
  StartDemoOnce();
  SetRenderThreads(int32_t(State.range(1)));
  PrepareFrame(int32_t(State.range(0)));
  for (auto _ : State) {
    ClearBackBuffer();
    SetUpPolys(0, PolygonsDrawn);
    ScanEdges();
  }
  State.SetItemsProcessed(State.iterations() * PolygonsDrawn);
}

// The triangles projected and set up alone: the part of the edge stage that runs on one thread,
// and the one that evaluates in the wide format.
void BM_SetUpPolys(benchmark::State& State) {
  StartDemoOnce();
  PrepareFrame(int32_t(State.range(0)));
  for (auto _ : State) {
    BackBuffer.PolyCount = 0;
    SetUpPolys(0, PolygonsDrawn);
  }
  State.SetItemsProcessed(State.iterations() * PolygonsDrawn);
}

void BM_RenderScanLines(benchmark::State& State) {
  StartDemoOnce();
  SetRenderThreads(int32_t(State.range(1)));
  SetColumnWalk(TColumnWalk(State.range(2)));
  PrepareFrame(int32_t(State.range(0)));
  int64_t Pixels = 0;
  for (auto _ : State) {
    State.PauseTiming();
    BackBuffer.ZBuffer.Reset(0, BackBuffer.Height);  // each pass starts from a cleared depth plane
    State.ResumeTiming();
    RenderScanLines();
    Pixels += PixelCount;
  }
  State.SetItemsProcessed(Pixels);  // pixels drawn
  SetColumnWalk(DefaultColumnWalk());
}

void Ticks(benchmark::internal::Benchmark* B, bool Walks) {
  for (int64_t Tick : {0, 15708, 31416, 47124}) {
    for (int64_t Threads : {1, 2}) {
      if (!Walks) {
        B->Args({Tick, Threads});
        continue;
      }
      for (int64_t Walk = 0; Walk <= int64_t(BestColumnWalk()); ++Walk) B->Args({Tick, Threads, Walk});
    }
  }
}

}  // namespace

BENCHMARK(BM_ScanEdges)->Apply([](auto* B) { Ticks(B, false); })->ArgNames({"tick", "threads"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetUpPolys)->ArgName("tick")->Arg(0)->Arg(15708)->Arg(31416)->Arg(47124)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderScanLines)->Apply([](auto* B) { Ticks(B, true); })
    ->ArgNames({"tick", "threads", "walk"})->Unit(benchmark::kMicrosecond);
