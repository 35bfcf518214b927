// Span filling, the rasterizer's last stage (the frame's spans stage, spans_ms in the benchmark's
// figures): every span that the edge scan (edges.h) recorded is drawn with perspective-correct
// texturing and a strict 1/w depth test. RenderScanLines, the design's name, is this stage: it
// fills the scan lines' spans.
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
