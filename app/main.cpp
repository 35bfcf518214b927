// The program entry: one application, one form, then the message loop until the window closes.
#include <iostream>
#include <memory>

#include "app/form.h"
#include "platform/errors.h"
#include "platform/forms.h"
#ifdef _WIN32
#include "platform/win32/win32_window.h"
#else
#include "platform/sdl/sdl_window.h"
#endif

namespace {

std::unique_ptr<TWindowSystem> CreateNativeWindowSystem() {
#ifdef _WIN32
  return CreateWin32WindowSystem();
#else
  return CreateSdlWindowSystem();
#endif
}

}  // namespace

int main() {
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
