// The texture store.
#include "renderer/textures.h"

#include <cstring>

#include "platform/picture.h"

TTextureBitmaps Textures;
TTexturePixels TexturePixels;

namespace {

// The toolkit's Canvas.Draw of the picture at (0, 0): the decoded rows are already 32-bit words
// of blue, green, red, 0, so drawing is a copy row by row, top row first.
void DrawPicture(TBitmap& Bitmap, const TGraphic& Graphic) {
  const size_t RowBytes = size_t(Graphic.Width) * sizeof(uint32_t);
  for (int Row = 0; Row < Graphic.Height; ++Row)
    std::memcpy(Bitmap.ScanLine(Row), Graphic.Pixels.data() + size_t(Row) * Graphic.Width,
                RowBytes);
}

std::unique_ptr<TBitmap> BitmapOfPicture(const std::string& FileName) {
  auto Picture = std::make_unique<TPicture>();
  Picture->LoadFromFile(FileName);
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetWidth(Picture->Width());
  Bitmap->SetHeight(Picture->Height());
  Bitmap->SetPixelFormat(pf32bit);
  DrawPicture(*Bitmap, Picture->Graphic());
  return Bitmap;  // the picture is released here
}

}  // namespace

// Room for one more element is made in both arrays first, so that the appends cannot fail;
// after that only creating and attaching the accessor can, and then the bitmap is taken back
// out.
int32_t LoadTexture(const std::string& FileName) {
  std::unique_ptr<TBitmap> Bitmap = BitmapOfPicture(FileName);
  const size_t Index = Textures.size();
  Textures.reserve(Index + 1);
  TexturePixels.reserve(Index + 1);
  Textures.push_back(std::move(Bitmap));
  try {
    TexturePixels.push_back(std::make_unique<TQuickPixels>());
    TexturePixels[Index]->Attach(*Textures[Index]);
  } catch (...) {
    TexturePixels.resize(Index);
    Textures.resize(Index);
    throw;
  }
  return static_cast<int32_t>(Index);
}

// The accessors go first: they point into the bitmaps.
void ReleaseTextures() {
  TexturePixels.clear();
  Textures.clear();
}
