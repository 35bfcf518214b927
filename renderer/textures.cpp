// The texture store.
#include "renderer/textures.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/picture.h"

TTextureBitmaps Textures;
TTexturePixels TexturePixels;
std::vector<TTexels> TextureTexels;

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

int32_t LoadTexture(const std::string& FileName) { return AddTexture(BitmapOfPicture(FileName)); }

// Room for one more element is made in every array first, so that the appends cannot fail;
// after that only creating and attaching the accessor can, and then the bitmap is taken back
// out.
int32_t AddTexture(std::unique_ptr<TBitmap> Bitmap) {
  // The texel view reads texel words: only a pf32bit bitmap has them.
  if (Bitmap->PixelFormat() != pf32bit)
    throw EAssertionFailed("A texture's bitmap must be 32-bit (pf32bit)");
  const size_t Index = Textures.size();
  Textures.reserve(Index + 1);
  TexturePixels.reserve(Index + 1);
  TextureTexels.reserve(Index + 1);
  Textures.push_back(std::move(Bitmap));
  try {
    TexturePixels.push_back(std::make_unique<TQuickPixels>());
    TexturePixels[Index]->Attach(*Textures[Index]);
  } catch (...) {
    TexturePixels.resize(Index);
    Textures.resize(Index);
    throw;
  }
  const TQuickPixels& Pixels = *TexturePixels[Index];
  TextureTexels.push_back(
      TexelsOf(Pixels.ScanLine0(), Pixels.RowStep(), Pixels.Width(), Pixels.Height()));
  return static_cast<int32_t>(Index);
}

// The accessors go first: they point into the bitmaps.
void ReleaseTextures() {
  TextureTexels.clear();
  TexturePixels.clear();
  Textures.clear();
}
