// The program entry: one application, one form, then the message loop until the window closes.
#include <iostream>
#include <memory>

#include "app/form.h"
#include "platform/errors.h"
#include "platform/forms.h"
#ifdef _WIN32
#include "platform/win32/win32_window.h"
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <cstdio>

#include "app/frame.h"
#include "app/headless.h"
#include "platform/web/web_window.h"
#include "renderer/spans.h"
#include "threads/bands.h"
#else
#include "platform/sdl/sdl_window.h"
#endif

namespace {

std::unique_ptr<TWindowSystem> CreateNativeWindowSystem() {
#ifdef _WIN32
  return CreateWin32WindowSystem();
#elif defined(__EMSCRIPTEN__)
  return CreateWebWindowSystem();
#else
  return CreateSdlWindowSystem();
#endif
}

#ifdef __EMSCRIPTEN__
// The clock of a page that draws given ticks (the still page, the benchmark): it is never given
// back, as the page stays as drawn.
TStillClock& PageClock() {
  static TStillClock Clock;
  return Clock;
}

// Start-up as orvane-render's (StartWithoutFrameLoop), on the page's canvas, then the canvas
// shown. A start-up error reaches main, which shows it on the page.
TWebWindowSystem& StartPage() {
  auto Page = CreateWebWindowSystem();
  TWebWindowSystem& Web = *Page;
  StartWithoutFrameLoop(std::move(Page));
  Web.Show();
  return Web;
}

// The still page (index.html?tick=T): the one frame of tick T, as orvane-render --tick draws
// it, its pixel count in the title, and nothing more.
int ShowStillFrame(int32_t Tick) {
  PageClock().Set(uint32_t(Tick));
  TWebWindowSystem& Web = StartPage();
  RenderFrame();
  PresentFrame(&Web);
  Web.ShowPresented();
  Web.SetCaption("tick=" + std::to_string(Tick) + " xcount=" + std::to_string(PixelCount));
  return 0;
}

// The page's benchmark (index.html?bench=N): the N frames of orvane-render --bench --frames N,
// drawn and presented as the running page draws its own, the browser given control after every
// batch as there, then the figures in the title and under the canvas. Its fps counts the time
// from the first frame to the last with the browser's turns between the batches in it (what the
// running page spends), less the hashing, which orvane-render leaves out of its time too.
int RunPageBench(int32_t Frames) {
  TWebWindowSystem& Web = StartPage();
  TFramesTally Tally;
  double HashMs = 0, YieldMs = 0;
  Web.OnPresent = [&](const TImage& Image) {
    const double Start = emscripten_get_now();
    Tally.Add(static_cast<const uint32_t*>(Image.Bits), size_t(Image.Width) * Image.Height,
              PixelCount);
    HashMs += emscripten_get_now() - Start;
  };
  const int64_t SharedBefore = FramesShared();
  const double Start = emscripten_get_now();
  for (int32_t Frame = 0; Frame < Frames; ++Frame) {
    PageClock().Set(OrbitTick(Frame, Frames));
    RenderFrame();
    PresentFrame(&Web);
    if ((Frame + 1) % FramesPerBatch == 0) {
      const double YieldStart = emscripten_get_now();
      Application.ProcessMessages();
      YieldMs += emscripten_get_now() - YieldStart;
    }
  }
  Web.ShowPresented();
  const double Ms = emscripten_get_now() - Start - HashMs;
  Web.OnPresent = nullptr;
  char Figures[128];
  std::snprintf(Figures, sizeof Figures, "bench fps=%.1f frames_hash=%s pixels_total=%lld",
                Frames * 1000.0 / Ms, Tally.HashText().c_str(),
                static_cast<long long>(Tally.Pixels));
  ShowPageFigures(Figures);
  // Where the time went, for whoever reads the browser's console.
  std::printf("%s threads=%d shared_frames_pct=%.1f ms=%.1f yield_ms=%.1f\n", Figures,
              RenderThreads(), 100.0 * double(FramesShared() - SharedBefore) / Frames, Ms, YieldMs);
  return 0;
}
#endif

}  // namespace

int main() {
#ifdef __EMSCRIPTEN__
  try {
    if (const std::optional<int32_t> Tick = PageStillTick()) return ShowStillFrame(*Tick);
    if (const std::optional<int32_t> Frames = PageBenchFrames()) return RunPageBench(*Frames);
  } catch (const std::exception& Error) {
    Application.Initialize(CreateWebWindowSystem());
    Application.HandleException(Error);
    return 1;
  }
#endif
  std::unique_ptr<TWindowSystem> WindowSystem;
  try {
    WindowSystem = CreateNativeWindowSystem();
  } catch (const Exception& Error) {
    std::cerr << Error.what() << '\n';
    return 1;
  }
  int Status = 1;
  try {
    Application.Initialize(std::move(WindowSystem));
    Application.CreateForm(Form1);
    Status = Application.Run();
  } catch (const std::exception& Error) {
    // Only the window itself failing to appear gets here; handler errors are reported by Run.
    std::cerr << Error.what() << '\n';
  }
  Application.Finalize();
  return Status;
}
