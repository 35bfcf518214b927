// What the demo's window shows, read back through GDI, for tests of the Windows backend. Apart
// from the test itself: <windows.h> and platform/forms.h cannot share a file.
#pragma once
#include <cstdint>
#include <vector>

// The client area, top row first, as 0x00RRGGBB words; empty when there is no such window.
std::vector<uint32_t> ReadClientArea(int Width, int Height);
// Marks the whole client area for repainting, as when another window uncovers it.
void InvalidateClientArea();
// Asks the window to close, as its close button does.
void RequestClose();
