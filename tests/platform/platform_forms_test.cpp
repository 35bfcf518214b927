// The application object, its timers and the blit, driven through the offscreen window system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/forms.h"
#include "threads/bands.h"

namespace {

using TLog = std::vector<std::string>;

// CreateForm constructs the form and runs its FormCreate in one go, so the test hands the
// start-up handler over through here before calling it.
std::function<void()> NextFormCreate;

// Shaped like the demo's form: a 1 ms timer armed from the constructor.
class TStubForm : public TForm {
 public:
  TStubForm() : OnCreate(std::move(NextFormCreate)) {
    NextFormCreate = nullptr;
    ClientWidth = 4;
    ClientHeight = 3;
    SetCaption("stub");
    Timer1.Interval = 1;
    Timer1.Enabled = true;
    Timer1.OnTimer = [this] {
      if (OnTick) OnTick();
    };
    Timers.push_back(&Timer1);
  }
  void FormCreate() override {
    if (OnCreate) OnCreate();
  }

  TTimer Timer1;
  std::function<void()> OnCreate;
  std::function<void()> OnTick;
};

// Each test runs an application of its own, so that one test's failure cannot leak into the
// next.
struct AppFixture : ::testing::Test {
  void SetUp() override { Restart(); }
  void TearDown() override { App.Finalize(); }
  void Restart() {
    auto Owned = std::make_unique<TOffscreenWindowSystem>();
    Window = Owned.get();
    App.Initialize(std::move(Owned));
  }
  TStubForm* CreateForm(std::function<void()> OnCreate = nullptr) {
    NextFormCreate = std::move(OnCreate);
    TStubForm* Form = nullptr;
    App.CreateForm(Form);
    return Form;
  }

  TApplication App;
  TOffscreenWindowSystem* Window = nullptr;
};

// ---- start-up, the message loop and the exit status -------------------------------------------

TEST_F(AppFixture, FailedStartUpIsReportedAndEndsWithStatus1WithoutATick) {
  const std::string Text = "Cannot open file \"/nowhere/wall.jpg\". No such file or directory";
  testing::internal::CaptureStderr();
  TStubForm* Form = CreateForm([&] { throw EFOpenError(Text); });
  const std::string Stderr = testing::internal::GetCapturedStderr();

  // The form exists and has its window all the same.
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Window->Width(), 4);
  EXPECT_EQ(Window->Height(), 3);
  EXPECT_EQ(Window->Caption(), "stub");
  EXPECT_EQ(Stderr, Text + "\n");
  EXPECT_EQ(Window->Errors(), TLog{Text});

  int Ticks = 0;
  Form->OnTick = [&] { ++Ticks; };
  EXPECT_EQ(App.Run(), 1);
  EXPECT_EQ(Ticks, 0);
  EXPECT_EQ(Window->Errors().size(), 1u);
}

// The error box and the first line on stderr keep the toolkit's exact text; the platform's
// detail (which file, and the library's own words) follows on stderr only.
TEST_F(AppFixture, ErrorDetailGoesToStderrAfterTheMessageAndNotIntoTheBox) {
  testing::internal::CaptureStderr();
  CreateForm([] {
    throw EJPEG("JPEG error #53", "wall.jpg: Not a JPEG file: starts with 0x89 0x50");
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "JPEG error #53\nwall.jpg: Not a JPEG file: starts with 0x89 0x50\n");
  EXPECT_EQ(Window->Errors(), TLog{"JPEG error #53"});
}

// 0 when the window was closed, 1 when a handler failed: the program's exit status.
TEST_F(AppFixture, RunReturnsTheExitStatusOfHowTheLoopEnded) {
  struct TCase {
    const char* Name;
    std::function<void(TApplication&, TOffscreenWindowSystem&)> OnTick;
    int Status;
  };
  const TCase Cases[] = {
      {"handler throws the platform's error",
       [](TApplication&, TOffscreenWindowSystem&) { throw ERangeError("boom"); }, 1},
      {"handler throws a standard error",
       [](TApplication&, TOffscreenWindowSystem&) { throw std::runtime_error("boom"); }, 1},
      // The demo's way: the handler keeps control and pumps messages itself until the close.
      {"closed inside the handler's own loop",
       [](TApplication& App, TOffscreenWindowSystem& Window) {
         int Pumps = 0;
         Window.OnProcessMessages = [&Pumps] { return ++Pumps < 3; };
         while (App.ProcessMessages()) {
         }
         Window.OnProcessMessages = nullptr;
       },
       0},
      // The handler returns; the close arrives later, in the application's own loop.
      {"closed while idle",
       [](TApplication&, TOffscreenWindowSystem& Window) {
         Window.OnProcessMessages = [] { return false; };
       },
       0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Restart();
    TStubForm* Form = CreateForm();
    int Ticks = 0;
    Form->OnTick = [&, Form] {
      ++Ticks;
      Form->Timer1.Enabled = false;
      Case.OnTick(App, *Window);
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(App.Run(), Case.Status);
    const std::string Stderr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Ticks, 1);
    if (Case.Status == 0) {
      EXPECT_TRUE(App.Terminated());
      EXPECT_TRUE(Window->Errors().empty());
      EXPECT_EQ(Stderr, "");
    } else {
      EXPECT_EQ(Window->Errors(), TLog{"boom"});
      EXPECT_EQ(Stderr, "boom\n");
    }
  }
}

TEST_F(AppFixture, TimerFirstTicksInsideRunAfterFormCreate) {
  TLog Log;
  bool Running = false;
  TStubForm* Form = CreateForm([&] { Log.push_back("create"); });
  Form->OnTick = [&] {
    Log.push_back(Running ? "tick in loop" : "tick outside loop");
    Window->OnProcessMessages = [] { return false; };
  };
  // Well past the 1 ms interval: a timer that ticked by itself would have done so by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Log, TLog{"create"});

  Window->OnProcessMessages = [&] {
    Running = true;
    return true;
  };
  EXPECT_EQ(App.Run(), 0);
  EXPECT_EQ(Log, (TLog{"create", "tick in loop"}));
}

// A timer armed with its form ticks first one interval after that and then keeps ticking,
// never sooner than its interval after the previous tick; once disabled it stays quiet.
TEST_F(AppFixture, EnabledTimerRepeatsAtItsIntervalAndStopsWhenDisabled) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Armed = Clock::now();
  TStubForm* Form = CreateForm();
  Form->Timer1.Interval = 20;
  std::vector<Clock::time_point> Ticks{Armed};  // the arming, then each tick
  Form->OnTick = [&] {
    Ticks.push_back(Clock::now());
    if (Ticks.size() == 4) Form->Timer1.Enabled = false;
  };
  int IdlePumps = 0;
  Window->OnProcessMessages = [&] { return Ticks.size() < 4 || ++IdlePumps < 5; };
  EXPECT_EQ(App.Run(), 0);
  ASSERT_EQ(Ticks.size(), 4u);
  for (size_t I = 1; I < Ticks.size(); ++I)
    EXPECT_GE(Ticks[I] - Ticks[I - 1], std::chrono::milliseconds(20)) << "tick " << I;
}

TEST_F(AppFixture, CaptionSetOnTheFormReachesTheWindow) {
  TStubForm* Form = CreateForm();
  Form->SetCaption("FPS=50 xcount=123456 0");
  EXPECT_EQ(Window->Caption(), "FPS=50 xcount=123456 0");
}

// ---- SetDIBitsToDevice ------------------------------------------------------------------------

struct BlitFixture : ::testing::Test {
  static constexpr int W = 4, H = 3;
  void SetUp() override {
    Window.CreateWindow(W, H, "blit", clBtnFace);
    std::memset(&Info, 0, sizeof Info);
    Info.bmiHeader.biSize = sizeof(TBitmapInfo);  // 44, as the demo writes it
    Info.bmiHeader.biWidth = W;
    Info.bmiHeader.biHeight = H;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    Info.bmiHeader.biSizeImage = W * H * 4;
    // Every word distinct, top bytes included, so that a swapped row or channel cannot hide.
    for (uint32_t I = 0; I < W * H; ++I) Bits[I] = 0x11000000u * (I + 1) + 0x010203u * (I + 7);
  }
  int Blit(int XDest = 0, uint32_t StartScan = 0, uint32_t Lines = H, HDC DC = nullptr) {
    return SetDIBitsToDevice(DC ? DC : &Window, XDest, 0, W, H, 0, 0, StartScan, Lines, Bits,
                             &Info, DIB_RGB_COLORS);
  }
  int BlitDirty(const TColumnRange (&Dirty)[H]) {
    return SetDIBitsToDevice(&Window, 0, 0, W, H, 0, 0, 0, H, Bits, &Info, DIB_RGB_COLORS, Dirty);
  }
  TOffscreenWindowSystem Window;
  TBitmapInfo Info;
  uint32_t Bits[W * H];
};

TEST_F(BlitFixture, GoodHeaderIsPresentedBitExactBottomUp) {
  EXPECT_EQ(Window.Frame(), std::vector<uint32_t>(W * H, 0x00F0F0F0u)) << "background first";
  EXPECT_EQ(Blit(), H);
  EXPECT_EQ(Window.BlitCount(), 1);
  EXPECT_EQ(Window.Frame(), std::vector<uint32_t>(Bits, Bits + W * H));
}

TEST_F(BlitFixture, AnythingButAWhole32BitRgbBottomUpImageDrawsNothing) {
  struct TCase {
    const char* Name;
    std::function<int(BlitFixture&)> Call;
  };
  const TCase Cases[] = {
      {"top-down (negative height)",
       [](BlitFixture& F) { F.Info.bmiHeader.biHeight = -H; return F.Blit(); }},
      {"24 bits", [](BlitFixture& F) { F.Info.bmiHeader.biBitCount = 24; return F.Blit(); }},
      {"16 bits", [](BlitFixture& F) { F.Info.bmiHeader.biBitCount = 16; return F.Blit(); }},
      {"BI_BITFIELDS",
       [](BlitFixture& F) { F.Info.bmiHeader.biCompression = BI_BITFIELDS; return F.Blit(); }},
      {"header wider than the call",
       [](BlitFixture& F) { F.Info.bmiHeader.biWidth = W + 1; return F.Blit(); }},
      {"header lower than the call",
       [](BlitFixture& F) { F.Info.bmiHeader.biHeight = H - 1; return F.Blit(); }},
      {"header too short", [](BlitFixture& F) { F.Info.bmiHeader.biSize = 12; return F.Blit(); }},
      {"band from scan line 1", [](BlitFixture& F) { return F.Blit(0, 1, H - 1); }},
      {"fewer lines than the image", [](BlitFixture& F) { return F.Blit(0, 0, H - 1); }},
      {"destination off the origin", [](BlitFixture& F) { return F.Blit(1); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetUp();
    EXPECT_EQ(Case.Call(*this), 0);
  }
  EXPECT_EQ(Window.BlitCount(), 0);
  EXPECT_EQ(Window.Frame(), std::vector<uint32_t>(W * H, 0x00F0F0F0u));
}

// Of each row, the window copies the dirty columns of the image it holds and of the new one:
// elsewhere both are black. The second image breaks that on purpose, every word changed, so
// that a column copied shows and one left alone does not. Whatever the band threads make of
// the rows, the result is the same.
TEST_F(BlitFixture, OnlyTheDirtyColumnsOfBothImagesAreCopied) {
  const TColumnRange First[H] = {{1, 2}, {}, {0, 0}};
  const TColumnRange Second[H] = {{2, 3}, {}, {-5, 0}};  // beyond the image: clipped
  auto InEither = [&](int I) {
    const int X = I % W, Y = I / W;
    return (X >= First[Y].Low && X <= First[Y].High) || (X >= Second[Y].Low && X <= Second[Y].High);
  };
  for (int32_t Threads : {1, 2, 3}) {
    SCOPED_TRACE(Threads);
    SetRenderThreads(Threads);
    SetUp();
    for (int I = 0; I < W * H; ++I)  // black outside its dirty columns, as it says
      if (!(I % W >= First[I / W].Low && I % W <= First[I / W].High)) Bits[I] = 0;
    EXPECT_EQ(BlitDirty(First), H);
    std::vector<uint32_t> Expected(Bits, Bits + W * H);
    EXPECT_EQ(Window.Frame(), Expected) << "a window that holds nothing takes every column";
    for (uint32_t& Word : Bits) Word = ~Word;
    EXPECT_EQ(BlitDirty(Second), H);
    for (int I = 0; I < W * H; ++I)
      if (InEither(I)) Expected[size_t(I)] = Bits[I];
    EXPECT_EQ(Window.Frame(), Expected);
  }
  SetRenderThreads(2);
}

// Holds names each presented image afresh, and says 0 wherever the window cannot vouch for
// what it holds.
TEST_F(BlitFixture, EveryBlitNamesANewImageAndADroppedImageIsZero) {
  EXPECT_EQ(Window.Holds(), 0u) << "nothing blitted yet";
  Blit();
  const uint64_t First = Window.Holds();
  EXPECT_NE(First, 0u);
  Blit();
  const uint64_t Second = Window.Holds();
  EXPECT_NE(Second, 0u);
  EXPECT_NE(Second, First);
  Info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(Blit(), 0);
  EXPECT_EQ(Window.Holds(), Second) << "a refused blit changes nothing";
  Info.bmiHeader.biBitCount = 32;
  TOffscreenWindowSystem Other;
  Other.CreateWindow(W, H, "other", clBtnFace);
  Blit(0, 0, H, &Other);
  EXPECT_NE(Other.Holds(), Second) << "no two windows share a number";
  Window.ReplaceSurface();
  EXPECT_EQ(Window.Holds(), 0u) << "a new surface";
  EXPECT_EQ(Window.Frame(), std::vector<uint32_t>(W * H, 0x00F0F0F0u));
  Blit();
  Window.CreateWindow(W, H, "blit", clBtnFace);
  EXPECT_EQ(Window.Holds(), 0u) << "a new window";
}

}  // namespace
