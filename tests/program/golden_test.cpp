// Whole frames of the demo against references checked by eye, and the frame loop against them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/frame.h"
#include "platform/picture.h"
#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/column_walk.h"
#include "renderer/edges.h"
#include "renderer/spans.h"
#include "tests/program/demo_fixture.h"

namespace {

struct TReference {
  int32_t Tick;
  int32_t PixelCount;
};
// Camera at +X, +Z, -X and -Z of the orbit, and at tick 5000, where spans run far off the
// buffer's right edge: counting their off-buffer columns too would give 296361.
constexpr TReference References[] = {
    {0, 53644}, {15708, 109199}, {31416, 54362}, {47124, 163338}, {5000, 139708}};

std::string ReferencePng(int32_t Tick) {
  return std::string(ORVANE_SOURCE_DIR) + "/tests/program/golden/tick_" + std::to_string(Tick) + ".png";
}

// Pixels of a bottom-up frame that differ from the top-down reference picture.
int32_t DifferingPixels(const uint32_t* Frame, int32_t Tick) {
  TPicture Picture;
  Picture.LoadFromFile(ReferencePng(Tick));
  EXPECT_EQ(Picture.Width(), FrameWidth);
  EXPECT_EQ(Picture.Height(), FrameHeight);
  const std::vector<uint32_t>& Expected = Picture.Graphic().Pixels;
  int32_t Differing = 0;
  for (int32_t Y = 0; Y < FrameHeight; ++Y) {
    const uint32_t* Row = Frame + size_t(FrameHeight - 1 - Y) * FrameWidth;
    for (int32_t X = 0; X < FrameWidth; ++X)
      Differing += (Row[X] != Expected[size_t(Y) * FrameWidth + X]);
  }
  return Differing;
}

}  // namespace

// With every column walk the processor runs, and with one render thread and with several, whose
// bands of rows split the frame differently.
TEST_F(DemoFixture, FramesMatchTheReferencesToTheBit) {
  THeadlessDemo& Demo = StartDemo();
  const TColumnWalk Walks[] = {TColumnWalk::Plain, TColumnWalk::Lanes4, TColumnWalk::Lanes8,
                               TColumnWalk::Lanes16};
  for (const TColumnWalk Walk : Walks) {
    if (int(Walk) > int(BestColumnWalk())) continue;  // this processor has not got it
    SetColumnWalk(Walk);
    for (int32_t Threads : {1, 2, 3}) {
      SetRenderThreads(Threads);
      for (const TReference& R : References) {
        Demo.Render(uint32_t(R.Tick));
        Demo.Present();
        const std::string How = " at tick " + std::to_string(R.Tick) + " with " +
                                std::to_string(Threads) + " threads, walk " + ColumnWalkName(Walk);
        EXPECT_EQ(DifferingPixels(Demo.Frame().data(), R.Tick), 0) << "pixels differ" << How;
        EXPECT_EQ(PixelCount, R.PixelCount) << How;
      }
    }
  }
  SetColumnWalk(DefaultColumnWalk());
  SetRenderThreads(2);
}

// What a frame leaves behind: everything the stages write that a caller can read.
struct TFrameState {
  std::vector<uint8_t> Colour;  // both planes
  std::vector<float> Depth;
  std::vector<int32_t> Ids, Fills;
  std::vector<TScanLine> Spans;
  int32_t Polys, Pixels;
  bool operator==(const TFrameState& O) const {
    auto SameSpans = [](const TScanLine& A, const TScanLine& B) {
      return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](const TSpan& X, const TSpan& Y) {
               return std::memcmp(&X, &Y, sizeof X) == 0;
             });
    };
    return Colour == O.Colour && std::memcmp(Depth.data(), O.Depth.data(), Depth.size() * 4) == 0 &&
           Ids == O.Ids && Fills == O.Fills && Polys == O.Polys && Pixels == O.Pixels &&
           std::equal(Spans.begin(), Spans.end(), O.Spans.begin(), O.Spans.end(), SameSpans);
  }
};

TFrameState FrameState() {
  const TBackBuffer& B = BackBuffer;
  return TFrameState{std::vector<uint8_t>(B.Memory.get(), B.Memory.get() + 2 * size_t(B.PlaneSize)),
                     B.ZBuffer.Cells(), B.IdBuffer.Cells(), B.ScanFill, B.ScanLines, B.PolyCount,
                     PixelCount};
}

// A fresh buffer that another frame has been drawn into, and the clock at Tick.
void AfterAnotherFrame(THeadlessDemo& Demo, int32_t Tick) {
  InitBackBuffer(FrameWidth, FrameHeight);
  ReserveSpans(PolygonsDrawn);
  Demo.Render(uint32_t(Tick + 977));
  Demo.SetTick(uint32_t(Tick));
}

// The frame in one pass over the rows leaves what the three stages leave, over what another
// frame left: culled spans, depths, both colour planes, counts.
TEST_F(DemoFixture, OnePassFrameEqualsTheStagesOneByOne) {
  THeadlessDemo& Demo = StartDemo();
  for (int32_t Threads : {1, 2}) {
    SetRenderThreads(Threads);
    for (const TReference& R : References) {
      AfterAnotherFrame(Demo, R.Tick);
      Demo.RenderStages(uint32_t(R.Tick), TFrameStage::Spans);
      const TFrameState Staged = FrameState();
      AfterAnotherFrame(Demo, R.Tick);
      RenderFrame();
      EXPECT_TRUE(FrameState() == Staged) << "at tick " << R.Tick << " with " << Threads << " threads";
    }
  }
  SetRenderThreads(2);
}

// The band threads may cut the rows anywhere (they follow the work and the threads' speeds), so
// the frame's band work on any cuts, done in any order, must leave what the frame on one band
// leaves.
TEST_F(DemoFixture, AnyCutsOfTheRowsGiveTheSameFrame) {
  THeadlessDemo& Demo = StartDemo();
  SetRenderThreads(1);
  std::mt19937 Random(17);
  for (const TReference& R : References) {
    AfterAnotherFrame(Demo, R.Tick);
    RenderFrame();
    const TFrameState OneBand = FrameState();
    std::vector<std::vector<int32_t>> CutsToTry = {
        {0, 1, 2, 3, 599, 600}, {0, 150, 151, 449, 450, 600}, {0, 300, 301, 302, 600}};
    for (int Trial = 0; Trial < 4; ++Trial) {
      std::vector<int32_t> Cuts = {0, FrameHeight};
      for (int K = 0; K < 6; ++K) Cuts.push_back(int32_t(Random() % (FrameHeight - 1)) + 1);
      std::sort(Cuts.begin(), Cuts.end());
      Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());
      CutsToTry.push_back(Cuts);
    }
    for (const std::vector<int32_t>& Cuts : CutsToTry) {
      AfterAnotherFrame(Demo, R.Tick);
      SetUpView();
      BackBuffer.PolyCount = 0;
      SetUpPolys(0, PolygonsDrawn);
      int32_t Pixels = 0;
      for (size_t I = Cuts.size() - 1; I-- > 0;) {  // last band first
        const TRowBand Band{Cuts[I], Cuts[I + 1], int32_t(I)};
        ClearBackBuffer(Band);
        ScanEdges(Band);
        Pixels += RenderScanLines(Band);
      }
      PixelCount = Pixels;
      std::string Named;
      for (int32_t Cut : Cuts) Named += ' ' + std::to_string(Cut);
      EXPECT_TRUE(FrameState() == OneBand) << "at tick " << R.Tick << ", cuts" << Named;
    }
  }
  SetRenderThreads(2);
}

// The blit copies only the dirty columns of plane 0 and of the image the window holds; whatever
// happened in between, every present leaves the window showing plane 0 as it was.
TEST_F(DemoFixture, EveryPresentShowsPlaneZeroWhateverCameBefore) {
  THeadlessDemo& Demo = StartDemo();
  TOffscreenWindowSystem& A = Demo.Window();
  TOffscreenWindowSystem B;
  B.CreateWindow(FrameWidth, FrameHeight, StartCaption, clBtnFace);
  auto Frame = [&](uint32_t At) { Demo.Render(At); };
  struct TStep {
    const char* Name;
    std::function<void()> Before;
    TOffscreenWindowSystem* Window;
  } Steps[] = {
      {"first frame", [&] { Frame(0); }, &A},
      {"next frame", [&] { Frame(15708); }, &A},
      {"plane zeroed, one pixel drawn", [&] {
         Frame(31416);
         ZeroColourPlane();
         PutPixel(3, 4, 0x00123456);
       }, &A},
      {"frame to another window", [&] { Frame(47124); }, &B},
      {"back to the first window", [&] { Frame(5000); }, &A},
      {"two frames, one present", [&] {
         Frame(20000);
         Frame(40000);
       }, &A},
      {"a new buffer", [&] {
         InitBackBuffer(FrameWidth, FrameHeight);
         ReserveSpans(PolygonsDrawn);
         Frame(47124);
       }, &A},
      {"nothing drawn", [] {}, &A},
      {"the window holds no image any more", [&] {
         A.ReplaceSurface();
         Frame(15708);
       }, &A},
      {"the frame after", [&] { Frame(0); }, &A},
  };
  for (const TStep& Step : Steps) {
    Step.Before();
    const auto* Plane0 = reinterpret_cast<const uint32_t*>(BackBuffer.Memory.get());
    const std::vector<uint32_t> Expected(Plane0, Plane0 + FrameWidth * FrameHeight);
    PresentFrame(Step.Window);
    EXPECT_TRUE(Step.Window->Frame() == Expected) << Step.Name;
  }
}

// A short orbit pins every presented pixel and count: any change to the rendering rules or to
// an optimisation that is meant to be exact shows here.
TEST_F(DemoFixture, ShortOrbitRendersTheSameFrames) {
  THeadlessDemo& Demo = StartDemo();
  constexpr int32_t Frames = 36;
  TFramesTally Tally;
  for (int32_t I = 0; I < Frames; ++I) {
    Demo.Render(OrbitTick(I, Frames));
    Demo.Present();
    Tally.Add(Demo);
  }
  EXPECT_EQ(Tally.Frames, Frames);
  EXPECT_EQ(Tally.Pixels, 4369557);
  EXPECT_EQ(Tally.HashText(), "1fd1b13b5b6865b4");
}

// The window program's own loop, on the offscreen window with a clock that stands still: the
// frames it presents are the reference frames, and its caption shows their count.
TEST_F(DemoFixture, FrameLoopPresentsTheFrameOfItsTick) {
  TStillClock Clock;
  for (const TReference& R : {References[1], References[3]}) {
    Clock.Set(uint32_t(R.Tick));
    auto Window = std::make_unique<TOffscreenWindowSystem>();
    TOffscreenWindowSystem& Offscreen = *Window;
    // Closed after the second batch.
    Offscreen.OnProcessMessages = [&] { return Offscreen.BlitCount() < 2 * FramesPerBatch; };
    Application.Initialize(std::move(Window));
    Application.CreateForm(Form1);
    ASSERT_TRUE(Offscreen.Errors().empty()) << Offscreen.Errors().front();
    EXPECT_EQ(Offscreen.Caption(), StartCaption);
    EXPECT_EQ(Application.Run(), 0);
    EXPECT_EQ(Offscreen.BlitCount(), 2 * FramesPerBatch);
    EXPECT_EQ(DifferingPixels(Offscreen.Frame().data(), R.Tick), 0) << "at tick " << R.Tick;
    // No time passed: the rate keeps its first value.
    EXPECT_EQ(Offscreen.Caption(), FrameCaption(0, R.PixelCount, 0));
    // Plane 0 is black again after every present.
    const auto* Plane0 = BackBuffer.Memory.get();
    EXPECT_EQ(std::count(Plane0, Plane0 + BackBuffer.PlaneSize, 0), BackBuffer.PlaneSize);
    Application.Finalize();
    ReleaseRenderer();
  }
}
