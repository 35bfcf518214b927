// The program entry: one application, one form, then the message loop until the window closes.
#include <iostream>
#include <memory>

#include "app/form.h"
#include "platform/errors.h"
#include "platform/forms.h"
#ifdef _WIN32
#include "platform/win32/win32_window.h"
#elif defined(__EMSCRIPTEN__)
#include "app/frame.h"
#include "app/headless.h"
#include "platform/web/web_window.h"
#include "renderer/spans.h"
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
// The still page (index.html?tick=T): start-up as orvane-render's (StartWithoutFrameLoop), on the
// page's canvas, then the one frame of tick T, as orvane-render --tick draws it, its pixel count
// in the title, and nothing more. A start-up error reaches main, which shows it on the page.
int ShowStillFrame(int32_t Tick) {
  static TStillClock Clock;  // the page stays as drawn: the clock is never given back
  Clock.Set(uint32_t(Tick));
  auto Page = CreateWebWindowSystem();
  TWebWindowSystem& Web = *Page;
  StartWithoutFrameLoop(std::move(Page));
  Web.Show();
  RenderFrame();
  PresentFrame(&Web);
  Web.SetCaption("tick=" + std::to_string(Tick) + " xcount=" + std::to_string(PixelCount));
  return 0;
}
#endif

}  // namespace

int main() {
#ifdef __EMSCRIPTEN__
  try {
    if (const std::optional<int32_t> Tick = PageStillTick()) return ShowStillFrame(*Tick);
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
