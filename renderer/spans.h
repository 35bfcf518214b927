// Span filling, the second phase of the rasterizer: every span that edge scanning (edges.h)
// recorded is drawn with perspective-correct texturing and a strict 1/w depth test.
#pragma once
#include <cstdint>

#include "threads/bands.h"

// Pixels that passed the depth test in the last RenderScanLines.
extern int32_t PixelCount;

// Fills every span recorded since the last ClearBackBuffer; counts the pixels drawn.
void RenderScanLines();
// RenderScanLines' work on the rows of Band, for a pass over the bands (frame_pass.h); returns
// the pixels drawn there.
int32_t FillSpansInBand(TRowBand Band);
