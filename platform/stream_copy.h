// Copies of whole frames into a window's pixels.
#pragma once
#include <cstddef>

// memcpy for a destination the copying thread will not read again soon (a window's pixels):
// the stores go around the caches, so the copy neither reads the destination's old contents
// first nor pushes the renderer's working data out of the caches.
void CopyToDevice(void* Target, const void* Source, size_t Bytes);
