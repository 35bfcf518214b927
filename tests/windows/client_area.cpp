/*
 * Copies the window's client area into a 32-bit memory bitmap and returns its pixels, and asks the
 * same window to repaint or close. The window is looked up by class name at each call, so no
 * handle is kept between calls.
 */
#include "tests/windows/client_area.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace {

HWND DemoWindow() { return FindWindowW(L"orvaneToolWindow", nullptr); }

}  // namespace

std::vector<uint32_t> ReadClientArea(int Width, int Height) {
  const HWND Window = DemoWindow();
  if (!Window) return {};
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  const HDC Screen = GetDC(Window);
  const HDC Memory = CreateCompatibleDC(Screen);
  const HBITMAP Bitmap = CreateDIBSection(Memory, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  std::vector<uint32_t> Pixels;
  if (Bitmap) {
    const HGDIOBJ Old = SelectObject(Memory, Bitmap);
    if (BitBlt(Memory, 0, 0, Width, Height, Screen, 0, 0, SRCCOPY)) {
      // GDI may batch drawing calls, so the copy has to be finished before Bits is read directly.
      GdiFlush();
      Pixels.resize(size_t(Width) * Height);
      std::memcpy(Pixels.data(), Bits, Pixels.size() * 4);
      for (uint32_t& Pixel : Pixels) Pixel &= 0x00FFFFFFu;
    }
    // The bitmap must be out of the context before it can be deleted.
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
  }
  DeleteDC(Memory);
  ReleaseDC(Window, Screen);
  return Pixels;
}

void InvalidateClientArea() { InvalidateRect(DemoWindow(), nullptr, FALSE); }

void RequestClose() { PostMessageW(DemoWindow(), WM_CLOSE, 0, 0); }
