// The demo over several orbits, headless: once the span lists have grown to the scene's needs
// the frame loop takes no more memory, and a frame depends only on its tick, never on the frames
// drawn before it. Too slow for the sanitizer build; the release run takes about a minute.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "app/frame.h"
#include "renderer/spans.h"
#include "tests/program/demo_fixture.h"

namespace {

int64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  int64_t Pages = 0, ResidentPages = 0;
  Statm >> Pages >> ResidentPages;
  return ResidentPages * sysconf(_SC_PAGESIZE);
}

constexpr int32_t Frames = 20000;
constexpr int32_t WarmUpFrames = 1000;
constexpr int64_t AllowedGrowth = 1 << 20;
constexpr uint32_t TickStep = 10;
// One orbit (2 pi x 10 s) is 62832 ms; 6283 steps of 10 ms bring back exactly the same ticks,
// 20000 frames visit most of them three or four times.
constexpr int32_t OrbitSteps = 6283;

struct TVisit {
  bool Seen = false;
  int32_t Frame = 0;
  int32_t Pixels = 0;
  uint64_t Hash = 0;
};

using LongRun = DemoFixture;

}  // namespace

TEST_F(LongRun, TwentyThousandFramesKeepTheirMemoryAndRepeatEveryTick) {
  THeadlessDemo& Demo = StartDemo();

  std::vector<TVisit> FirstVisit(OrbitSteps);  // allocated before memory is measured
  int64_t Baseline = 0;
  int32_t Differing = 0;
  for (int32_t Frame = 0; Frame < Frames; ++Frame) {
    if (Frame == WarmUpFrames) Baseline = ResidentBytes();
    const int32_t Step = Frame % OrbitSteps;
    const uint32_t Tick = uint32_t(Step) * TickStep;
    Demo.Render(Tick);
    Demo.Present();
    TFramesTally This;
    This.Add(Demo);
    const uint64_t Hash = This.Hash;
    TVisit& First = FirstVisit[Step];
    if (!First.Seen) {
      First = TVisit{true, Frame, PixelCount, Hash};
    } else if (First.Pixels != PixelCount || First.Hash != Hash) {
      if (++Differing <= 3)
        ADD_FAILURE() << "tick " << Tick << ": frame " << Frame << " drew " << PixelCount
                      << " pixels (hash " << std::hex << Hash << std::dec << "), frame "
                      << First.Frame << " drew " << First.Pixels << " (hash " << std::hex
                      << First.Hash << ")";
    }
  }
  EXPECT_EQ(Differing, 0) << "frames that differ from the first visit of their tick";
  const int64_t Growth = ResidentBytes() - Baseline;
  EXPECT_LT(Growth, AllowedGrowth) << "resident memory grew by " << Growth << " bytes from frame "
                                   << WarmUpFrames << " to frame " << Frames;
}
