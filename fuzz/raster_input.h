// The layout of a raster_fuzz input, shared by the target and the seed writer.
//
// The target reads everything through FuzzedDataProvider's integer calls, which take bytes from
// the end of the input, most significant byte first. A seed is therefore written front to back
// in reading order, each value big-endian, and then reversed whole.
//
// Reading order:
//   1 byte   bit 0 set: the window's 800 x 600 back buffer, else SmallWidth x SmallHeight
//   9 coordinates  eye, centre, up of LookAt
//   3 coordinates  a Translate after LookAt, as the demo centres its panels
//   4 coordinates  FovY, Aspect, ZNear, ZFar of SetPerspective (a rejected set keeps the
//                  demo's projection)
//   1 byte   bit 0 set: the viewport is the whole buffer, else 4 coordinates X, Y, Width, Height
//   1 byte   triangles, 1 to MaxTriangles (value % MaxTriangles + 1)
//   per triangle: 1 byte texture (value % FuzzTextureCount), 9 coordinates of the corners,
//                 6 coordinates u1 v1 u2 v2 u3 v3
// A coordinate is 1 byte of kind (value % 3), then:
//   Bits     4 bytes: the float's bit pattern, any value at all (NaN, infinities, subnormals)
//   Special  1 byte: SpecialCoordinates[value % size]
//   Grid     2 bytes: a signed 16-bit number / 16, a sane range in exact steps
#pragma once
#include <cstdint>
#include <limits>

namespace RasterInput {

constexpr int32_t SmallWidth = 64;
constexpr int32_t SmallHeight = 48;
constexpr int32_t MaxTriangles = 8;
constexpr int32_t FuzzTextureCount = 2;

enum TCoordinateKind : uint8_t { Bits = 0, Special = 1, Grid = 2 };

// Values where the transform and the setup change behaviour: the clip W of 1 and the near cut
// at 5, the window coordinate limit, the float range ends, and the non-finite values.
constexpr float SpecialCoordinates[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 5.0f, 0.2f, 1000.0f, 262144.0f, 262144.5f, -262144.0f,
    1e-30f, -1e-30f, 1e30f, -1e30f,
    std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
};

}  // namespace RasterInput
