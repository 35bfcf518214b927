// Span filling, the second phase of the rasterizer: every span that edge scanning (edges.h)
// recorded is drawn with perspective-correct texturing and a strict 1/w depth test.
#pragma once
#include <cstdint>

#include "threads/bands.h"

// Pixels that passed the depth test in the last RenderScanLines.
extern int32_t PixelCount;

// Fills every span recorded since the last ClearBackBuffer, on the render threads; counts the
// pixels drawn in PixelCount.
void RenderScanLines();
// RenderScanLines' work on the rows of Band; returns the pixels drawn there (PixelCount is the
// caller's).
int32_t RenderScanLines(TRowBand Band);
