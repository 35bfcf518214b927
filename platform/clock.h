// The millisecond clock of the camera orbit and of the frame-rate measurement.
#pragma once
#include <cstdint>

// Milliseconds from a monotonic clock as a 32-bit value that wraps (about every 49.7 days).
uint32_t GetTickCount();

// Tools and tests drive the frame loop with a clock of their own; nullptr restores the real one.
using TTickSource = uint32_t (*)();
void SetTickSource(TTickSource Source);
