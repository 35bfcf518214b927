#include "platform/win32/tool_window.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

#include "platform/errors.h"

// The window and its state. The window procedure finds it through GWLP_USERDATA.
struct TToolWindowState {
  HWND Window = nullptr;
  HBRUSH Background = nullptr;
  bool Shown = false;
  bool CloseRequested = false;
  bool PaintedOver = false;
};

namespace {

constexpr wchar_t ClassName[] = L"orvaneToolWindow";
constexpr DWORD Style = WS_CAPTION | WS_SYSMENU;  // no sizing border, no minimise or maximise
constexpr DWORD ExStyle = WS_EX_TOOLWINDOW;

// Our strings are UTF-8; Windows' wide functions take UTF-16.
std::wstring Wide(const std::string& Text) {
  if (Text.empty()) return {};
  const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0);
  std::wstring Result(size_t(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), Result.data(), Length);
  return Result;
}

std::string LastErrorText() {
  const DWORD Code = GetLastError();
  char Text[512] = {};
  const DWORD Length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                     Text, sizeof Text, nullptr);
  std::string Result(Text, Length);
  while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r' || Result.back() == ' '))
    Result.pop_back();
  return Result.empty() ? "error " + std::to_string(Code) : Result;
}

// The client area is painted with the background: before the first frame that is what it
// shows; afterwards the frame that was there is gone, and the next one is presented whole.
void Paint(TToolWindowState& State) {
  PAINTSTRUCT Paint;
  const HDC Dc = BeginPaint(State.Window, &Paint);
  if (Dc) FillRect(Dc, &Paint.rcPaint, State.Background);
  EndPaint(State.Window, &Paint);
  State.PaintedOver = true;
}

LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* State = reinterpret_cast<TToolWindowState*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (State) {
    switch (Message) {
      case WM_CLOSE:
        // The window goes at once; it is destroyed with the program's window system.
        State->CloseRequested = true;
        ShowWindow(Window, SW_HIDE);
        State->Shown = false;
        return 0;
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT paints the whole update region
      case WM_PAINT:
        Paint(*State);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

void RegisterWindowClass(HINSTANCE Instance) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = WindowProcedure;
  Class.hInstance = Instance;
  Class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  Class.lpszClassName = ClassName;
  // A second window of the same process finds the class registered already.
  if (!RegisterClassExW(&Class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Exception("Cannot create the window: " + LastErrorText());
}

}  // namespace

TToolWindow::TToolWindow(int ClientWidth, int ClientHeight, const std::string& Caption,
                         uint32_t Color)
    : F(std::make_unique<TToolWindowState>()) {
  const HINSTANCE Instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(Instance);
  // TColor and COLORREF are the same 0x00BBGGRR.
  F->Background = CreateSolidBrush(Color & 0x00FFFFFFu);
  RECT Frame{0, 0, ClientWidth, ClientHeight};
  AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
  F->Window = CreateWindowExW(ExStyle, ClassName, Wide(Caption).c_str(), Style, CW_USEDEFAULT,
                              CW_USEDEFAULT, Frame.right - Frame.left, Frame.bottom - Frame.top,
                              nullptr, nullptr, Instance, F.get());
  if (!F->Window) {
    const std::string Reason = LastErrorText();
    DeleteObject(F->Background);
    throw Exception("Cannot create the window: " + Reason);
  }
}

TToolWindow::~TToolWindow() {
  DestroyWindow(F->Window);
  DeleteObject(F->Background);
}

void TToolWindow::Show() {
  RECT Frame;
  GetWindowRect(F->Window, &Frame);
  const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
  SetWindowPos(F->Window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(F->Window, SW_SHOWNORMAL);
  UpdateWindow(F->Window);
  F->Shown = true;
}

bool TToolWindow::Shown() const { return F->Shown; }

void TToolWindow::SetText(const std::string& Text) { SetWindowTextW(F->Window, Wide(Text).c_str()); }

bool TToolWindow::Present(const void* Bits, int Width, int Height, int Left, int Bottom,
                          int Columns, int Rows) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = Height;  // bottom-up
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  Info.bmiHeader.biSizeImage = DWORD(Width) * DWORD(Height) * 4;
  const HDC Dc = GetDC(F->Window);
  if (!Dc) return false;
  // For a bottom-up image the source's y is counted from its bottom row.
  const int Drawn = SetDIBitsToDevice(Dc, Left, Height - Bottom - Rows, DWORD(Columns),
                                      DWORD(Rows), Left, Bottom, 0, UINT(Height), Bits, &Info,
                                      DIB_RGB_COLORS);
  ReleaseDC(F->Window, Dc);
  return Drawn != 0;
}

void TToolWindow::DispatchMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    if (Message.message == WM_QUIT) {
      F->CloseRequested = true;
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

void TToolWindow::WaitMessage(int TimeoutMs) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(TimeoutMs > 0 ? TimeoutMs : 0), QS_ALLINPUT);
}

bool TToolWindow::CloseRequested() const { return F->CloseRequested; }

bool TToolWindow::TakePaintedOver() {
  const bool Painted = F->PaintedOver;
  F->PaintedOver = false;
  return Painted;
}

namespace {

// A hidden owner would hide the box with it.
void ShowErrorBoxOwnedBy(HWND Owner, const std::string& Text) {
  MessageBoxW(Owner, Wide(Text).c_str(), L"Error",
              MB_OK | MB_ICONERROR | (Owner ? 0 : MB_TASKMODAL));
}

}  // namespace

void TToolWindow::ShowError(const std::string& Text) {
  ShowErrorBoxOwnedBy(F->Shown ? F->Window : nullptr, Text);
}

void ShowErrorBox(const std::string& Text) { ShowErrorBoxOwnedBy(nullptr, Text); }

void ConnectStderrToParentConsole() {
  const HANDLE Error = GetStdHandle(STD_ERROR_HANDLE);
  if (Error && Error != INVALID_HANDLE_VALUE) return;  // redirected, or a console program
  if (AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stderr);
}
