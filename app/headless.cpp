/*
 * Runs the renderer under a clock set by hand and folds the presented frames into a running hash.
 * A session moves its window into Application, starts the renderer, then draws frames either whole
 * or stage by stage. The tick goes in before each frame, because the view stage reads the clock.
 * Tick, Application and renderer state are shared by the whole process.
 */
#include "app/headless.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "app/frame.h"
#include "platform/clock.h"
#include "renderer/backbuffer.h"
#include "renderer/edges.h"
#include "renderer/spans.h"

uint32_t OrbitTick(int32_t Frame, int32_t Frames) {
  // The product needs 64 bits: from frame 34179 on it exceeds int32_t. Frame 1 of 720 gives 62832
  // / 720 = 87.27, so 87.
  return uint32_t(int64_t(Frame) * OrbitMs / Frames);
}

// ---- the clock ----------------------------------------------------------------------------------

namespace {

uint32_t StillTick = 0;
uint32_t StillClockTicks() { return StillTick; }

}  // namespace

TStillClock::TStillClock() {
  StillTick = 0;
  SetTickSource(StillClockTicks);
}

TStillClock::~TStillClock() { SetTickSource(nullptr); }

void TStillClock::Set(uint32_t Tick) { StillTick = Tick; }

// ---- the session --------------------------------------------------------------------------------

void StartWithoutFrameLoop(std::unique_ptr<TWindowSystem> Window) {
  // Taken before the move, which leaves Window null.
  TWindowSystem& Started = *Window;
  Application.Initialize(std::move(Window));
  // What Application.CreateForm(Form1) does before FormCreate: the form's window.
  Started.CreateWindow(FrameWidth, FrameHeight, StartCaption, clBtnFace);
  try {
    StartRenderer();  // TForm1::FormCreate
  } catch (...) {
    // A constructor that throws gets no destructor call, so ~THeadlessDemo cannot undo a partial
    // start; it is undone here.
    ReleaseRenderer();
    Application.Finalize();
    throw;
  }
}

THeadlessDemo::THeadlessDemo() {
  auto Window = std::make_unique<TOffscreenWindowSystem>();
  FWindow = Window.get();
  StartWithoutFrameLoop(std::move(Window));
}

THeadlessDemo::~THeadlessDemo() {
  ReleaseRenderer();
  Application.Finalize();
}

void THeadlessDemo::Render(uint32_t Tick) {
  FClock.Set(Tick);
  RenderFrame();
}

void THeadlessDemo::Present() { PresentFrame(FWindow); }

void THeadlessDemo::RenderStages(uint32_t Tick, TFrameStage Last,
                                 const std::function<void(TFrameStage)>& After) {
  FClock.Set(Tick);
  // Whether the frame goes on after Stage.
  const auto Ended = [&](TFrameStage Stage) {
    // After hears of Last too, before the frame stops: with Last = Edges it gets View, Clear and
    // Edges, and no span is filled.
    if (After) After(Stage);
    return Stage != Last;
  };
  SetUpView();
  if (!Ended(TFrameStage::View)) return;
  ClearBackBuffer();
  if (!Ended(TFrameStage::Clear)) return;
  SetUpPolys(0, PolygonsDrawn);
  ScanEdges();
  if (!Ended(TFrameStage::Edges)) return;
  RenderScanLines();
  if (!Ended(TFrameStage::Spans)) return;
  Present();
  Ended(TFrameStage::Present);
}

// ---- the tally of a run -------------------------------------------------------------------------

namespace {

uint64_t HashFrame(uint64_t Hash, const void* Bytes, size_t Size) {
  const uint8_t* P = static_cast<const uint8_t*>(Bytes);
  // Takes whole 8-byte steps: an 800 x 600 frame is 1,920,000 bytes, so 240,000 steps with no
  // remainder.
  for (size_t I = 0; I + 8 <= Size; I += 8) {
    // Read ahead without keeping the frame in the caches: hashing must not evict the
    // renderer's planes between the frames it measures.
    if (I % 64 == 0) __builtin_prefetch(P + I + 1024, 0, 0);
    uint64_t W;
    std::memcpy(&W, P + I, 8);
    Hash = (Hash ^ W) * 0x9E3779B97F4A7C15ull;
    // Multiplication carries changes only towards higher bits; the shift brings them back down.
    Hash ^= Hash >> 29;
  }
  return Hash;
}

}  // namespace

void TFramesTally::Add(const THeadlessDemo& Demo) {
  Add(Demo.Frame().data(), Demo.Frame().size(), PixelCount);
}

void TFramesTally::Add(const uint32_t* Frame, size_t Words, int64_t FramePixels) {
  ++Frames;
  Pixels += FramePixels;
  // Continues from the previous frame's hash, which makes the order of frames count.
  Hash = HashFrame(Hash, Frame, Words * sizeof(uint32_t));
}

std::string TFramesTally::HashText() const {
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
  return Text;
}
