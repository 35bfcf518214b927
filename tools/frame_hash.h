// The hash of a run of frames that the headless tool prints and the whole-program tests compare.
#pragma once
#include <cstddef>
#include <cstdint>

// Folds the Bytes of one presented frame into a 64-bit hash of a run of frames: two builds that
// present the same frames in the same order end with the same hash.
constexpr uint64_t FramesHashStart = 0xCBF29CE484222325ull;
uint64_t HashFrame(uint64_t Hash, const void* Bytes, size_t Size);
