/*
 * Forwards to the Windows tick counter, so callers need no <windows.h>.
 */
#include "platform/win32/kernel_clock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

uint32_t KernelTickCount() { return GetTickCount(); }
