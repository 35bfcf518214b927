#include "platform/win32/win32_window.h"

#include <utility>

#include "platform/win32/tool_window.h"

namespace {

// Rows Bottom .. Bottom + Rows - 1 and columns Left .. Left + Columns - 1 of an image.
struct TImageRect {
  int Left = 0, Bottom = 0, Columns = 0, Rows = 0;
};

// The smallest rectangle that holds every changed column of every row: GDI copies one
// rectangle per call, and one call costs less than a call per row.
TImageRect ChangedRect(const TColumnRange* Changed, int Width, int Height) {
  TColumnRange Columns, Rows;
  for (int Row = 0; Row < Height; ++Row) {
    const TColumnRange InRow = Changed[Row].Within(Width);
    if (InRow.Count() == 0) continue;
    Columns.Add(InRow);
    Rows.Add(Row, Row);
  }
  if (Columns.Count() == 0) return {};
  return {Columns.Low, Rows.Low, Columns.Count(), Rows.Count()};
}

}  // namespace

TWin32WindowSystem::TWin32WindowSystem() { ConnectStderrToParentConsole(); }

TWin32WindowSystem::~TWin32WindowSystem() = default;

void TWin32WindowSystem::CreateWindow(int ClientWidth, int ClientHeight,
                                      const std::string& Caption, uint32_t Color) {
  FWindow.reset();
  FWindow = std::make_unique<TToolWindow>(ClientWidth, ClientHeight, Caption, Color);
  FChangedFrom = nullptr;
}

void TWin32WindowSystem::Show() {
  if (FWindow) FWindow->Show();
}

void TWin32WindowSystem::SetCaption(const std::string& Caption) {
  if (FWindow) FWindow->SetText(Caption);
}

// The client area keeps what was presented until it is painted over, so while it shows the
// image last blitted with Changed, only the changed columns are copied.
void TWin32WindowSystem::Blit(int Width, int Height, const void* Bits, const TColumnRange* Changed) {
  const void* ChangedFrom = std::exchange(FChangedFrom, nullptr);
  if (!FWindow || Width <= 0 || Height <= 0 || !Bits) return;
  const bool Partial = Changed && Bits == ChangedFrom;
  const TImageRect Rect = Partial ? ChangedRect(Changed, Width, Height)
                                  : TImageRect{0, 0, Width, Height};
  if (Rect.Columns > 0 &&
      !FWindow->Present(Bits, Width, Height, Rect.Left, Rect.Bottom, Rect.Columns, Rect.Rows))
    return;
  FChangedFrom = Changed ? Bits : nullptr;
}

bool TWin32WindowSystem::ProcessMessages() {
  if (!FWindow) return false;
  FWindow->DispatchMessages();
  if (FWindow->TakeLostFrame()) FChangedFrom = nullptr;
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
  if (FWindow->TakeLostFrame()) FChangedFrom = nullptr;  // the box's loop painted the window
}

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
  return std::make_unique<TWin32WindowSystem>();
}
