// A fixed-size tool window of Windows' own and the GDI calls made on it.
//
// <windows.h> stays inside tool_window.cpp: it defines names of its own (HDC, BI_RGB,
// CreateWindow, GetTickCount) that platform/forms.h and platform/clock.h define differently.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct TToolWindowState;

class TToolWindow {
 public:
  // Creates the window, hidden: client area ClientWidth x ClientHeight, not resizable, small
  // caption bar with a close button only, background Color (0x00BBGGRR). Raises Exception when
  // Windows refuses.
  TToolWindow(int ClientWidth, int ClientHeight, const std::string& Caption, uint32_t Color);
  ~TToolWindow();
  TToolWindow(const TToolWindow&) = delete;
  TToolWindow& operator=(const TToolWindow&) = delete;

  // Shows the window centred on the screen.
  void Show();
  bool Shown() const;
  void SetText(const std::string& Text);
  // Copies columns Left .. Left + Columns - 1 of rows Bottom .. Bottom + Rows - 1 of a bottom-up
  // 32-bit BI_RGB image of Width x Height pixels to the same place in the client area, whose
  // top row shows the image's last row. False when GDI drew nothing.
  bool Present(const void* Bits, int Width, int Height, int Left, int Bottom, int Columns,
               int Rows);
  // Dispatches every pending message.
  void DispatchMessages();
  // Sleeps until a message arrives or TimeoutMs has passed.
  void WaitMessage(int TimeoutMs);
  // The user (or another program) has asked the window to close.
  bool CloseRequested() const;
  // True once after the client area has been painted over: what was presented there is gone.
  bool TakePaintedOver();
  // Shows Text in the standard error box, owned by the window while it is shown.
  void ShowError(const std::string& Text);

 private:
  std::unique_ptr<TToolWindowState> F;
};

// Shows Text in the standard error box of a program that has no window.
void ShowErrorBox(const std::string& Text);

// A program linked as a GUI program has no stderr of its own. Started from a console, it writes
// its errors there too: stderr is connected to the console of the parent process, if any.
void ConnectStderrToParentConsole();
