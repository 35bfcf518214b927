/*
 * Pins what the frame loop computes without a window: the bitmap header's bytes, the rounding of
 * the frame rate and the exact caption text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/frame.h"

TEST(FrameLoop, BitmapInfoDescribesTheBottomUpPlane) {
  // Any field FillBitmapInfo failed to set would keep 0xAB and break the byte comparison below.
  std::memset(&BitmapInfo, 0xAB, sizeof BitmapInfo);
  FillBitmapInfo();
  uint8_t Bytes[44];
  static_assert(sizeof BitmapInfo == sizeof Bytes);
  std::memcpy(Bytes, &BitmapInfo, sizeof Bytes);
  const uint8_t Expected[44] = {
      44, 0, 0, 0,          // size of the header and its colour entry
      0x20, 0x03, 0, 0,     // 800
      0x58, 0x02, 0, 0,     // 600: positive, bottom-up
      1, 0, 32, 0,          // planes, bits
      0, 0, 0, 0,           // BI_RGB
      0x00, 0x4C, 0x1D, 0,  // 1920000
  };
  EXPECT_EQ(0, std::memcmp(Bytes, Expected, sizeof Expected));
}

// The expected rates are 20000 / Elapsed: 8000 gives 2.5 and so 2, 40000 gives 0.5 and so 0, where
// rounding halves up would give 3 and 1.
TEST(FrameLoop, FramesPerSecondRoundsHalvesToEven) {
  struct Case {
    uint32_t Elapsed;
    int32_t Fps;
  } Cases[] = {{400, 50}, {3, 6667}, {13, 1538}, {8000, 2}, {40000, 0}, {1, 20000}, {16000, 1},
               {4294967295u, 0}};
  for (const Case& C : Cases) EXPECT_EQ(FramesPerSecond(C.Elapsed, 99), C.Fps) << C.Elapsed;
  EXPECT_EQ(FramesPerSecond(0, 1234), 1234);  // no division: the previous value stays
}

TEST(FrameLoop, CaptionText) {
  EXPECT_EQ(FrameCaption(50, 123456, 0),
            "orvane Engine v0.2 Software rendering 100 polygons. FPS=50 xcount=123456 0");
  EXPECT_EQ(FrameCaption(0, 0, 0),
            "orvane Engine v0.2 Software rendering 100 polygons. FPS=0 xcount=0 0");
}
