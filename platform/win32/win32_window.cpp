#include "platform/win32/win32_window.h"

#include "platform/win32/tool_window.h"

namespace {

// Rows Bottom .. Bottom + Rows - 1 and columns Left .. Left + Columns - 1 of an image.
struct TImageRect {
  int Left = 0, Bottom = 0, Columns = 0, Rows = 0;
};

// The smallest rectangle that holds every column the blit copies: GDI copies one rectangle per
// call, and one call costs less than a call per row.
TImageRect CopiedRect(const TColumnRange* Columns, int Width, int Height) {
  if (!Columns) return {0, 0, Width, Height};
  const TBlitRect Copied = BlitRect(Columns, Width, Height, Height);
  if (Copied.Columns.Count() == 0) return {};
  // Window rows Low .. High are image rows Height - 1 - High .. Height - 1 - Low.
  return {Copied.Columns.Low, Height - 1 - Copied.Rows.High, Copied.Columns.Count(),
          Copied.Rows.Count()};
}

}  // namespace

TWin32WindowSystem::TWin32WindowSystem() { ConnectStderrToParentConsole(); }

TWin32WindowSystem::~TWin32WindowSystem() = default;

void TWin32WindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                      const std::string& Caption, uint32_t Color) {
  FWindow.reset();
  FWindow = std::make_unique<TToolWindow>(ClientWidth, ClientHeight, Caption, Color);
  LostImage();
}

void TWin32WindowSystem::Show() {
  if (FWindow) FWindow->Show();
}

void TWin32WindowSystem::SetCaption(const std::string& Caption) {
  if (FWindow) FWindow->SetText(Caption);
}

// The client area keeps what was presented until it is painted over (WM_PAINT then reports the
// image lost).
void TWin32WindowSystem::Blit(int Width, int Height, const void* Bits, const TColumnRange* Columns) {
  if (!FWindow || Width <= 0 || Height <= 0 || !Bits) return LostImage();
  const TImageRect Rect = CopiedRect(Columns, Width, Height);
  if (Rect.Columns > 0 &&
      !FWindow->Present(Bits, Width, Height, Rect.Left, Rect.Bottom, Rect.Columns, Rect.Rows))
    LostImage();
}

bool TWin32WindowSystem::ProcessMessages() {
  if (!FWindow) return false;
  FWindow->DispatchMessages();
  if (FWindow->TakeLostFrame()) LostImage();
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
  if (FWindow->TakeLostFrame()) LostImage();  // the box's loop painted the window
}

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
  return std::make_unique<TWin32WindowSystem>();
}
