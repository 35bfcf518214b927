// The kernel's own millisecond clock. Apart from platform/clock.h, whose GetTickCount would
// clash with the one <windows.h> declares.
#pragma once
#include <cstdint>

// Milliseconds since the system started, wrapping about every 49.7 days.
uint32_t KernelTickCount();
