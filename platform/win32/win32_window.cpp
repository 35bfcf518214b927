#include "platform/win32/win32_window.h"

#include "platform/win32/tool_window.h"

TWin32WindowSystem::TWin32WindowSystem() { ConnectStderrToParentConsole(); }

TWin32WindowSystem::~TWin32WindowSystem() = default;

void TWin32WindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                      const std::string& Caption, uint32_t Color) {
  FWindow.reset();
  FWindow = std::make_unique<TToolWindow>(ClientWidth, ClientHeight, Caption, Color);
  DropImage();
}

void TWin32WindowSystem::Show() {
  if (FWindow) FWindow->Show();
}

void TWin32WindowSystem::SetCaption(const std::string& Caption) {
  if (FWindow) FWindow->SetText(Caption);
}

// The client area keeps what was presented until it is painted over (WM_PAINT then reports the
// image dropped). GDI copies one rectangle per call, and one call costs less than a call per
// row: the rectangle around every column to copy.
bool TWin32WindowSystem::Present(const TDirtyColumns& Dirty) {
  if (!FWindow) return false;
  const TImage& Image = Dirty.Image();
  const TWindowRect Rect = Dirty.Rect(Image.Width, Image.Height);
  if (Rect.Columns.Count() == 0) return true;
  // Window rows Low .. High are image rows Height - 1 - High .. Height - 1 - Low.
  return FWindow->Present(Image.Bits, Image.Width, Image.Height, Rect.Columns.Low,
                          Image.Height - 1 - Rect.Rows.High, Rect.Columns.Count(),
                          Rect.Rows.Count());
}

bool TWin32WindowSystem::ProcessMessages() {
  if (!FWindow) return false;
  FWindow->DispatchMessages();
  if (FWindow->TakePaintedOver()) DropImage();
  return !FWindow->CloseRequested();
}

void TWin32WindowSystem::WaitMessage(int TimeoutMs) {
  if (FWindow) FWindow->WaitMessage(TimeoutMs);
}

void TWin32WindowSystem::ShowError(const std::string& Text) {
  if (!FWindow) {
    ShowErrorBox(Text);
    return;
  }
  FWindow->ShowError(Text);
  if (FWindow->TakePaintedOver()) DropImage();  // the box's loop painted the window
}

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
  return std::make_unique<TWin32WindowSystem>();
}
