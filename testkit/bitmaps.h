// A platform bitmap made for a test, a fuzz target or a benchmark. Header-only; needs only the
// platform layer.
#pragma once
#include <memory>

#include "platform/bitmap.h"

namespace Fixtures {

// A Width x Height bitmap of Format, sized before its format is set.
inline std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat Format, int Width, int Height) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetWidth(Width);
  Bitmap->SetHeight(Height);
  Bitmap->SetPixelFormat(Format);
  return Bitmap;
}

}  // namespace Fixtures
