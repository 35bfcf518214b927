// The picture loader: reads an image file into a plain decoded image that a bitmap can copy.
//
// The decoder is chosen by the file name's extension, compared without regard to case:
// "jpg" and "jpeg" (libjpeg), "png" (libpng) and "bmp" (uncompressed 24- and 32-bit Windows
// bitmaps). Errors are the platform's exceptions:
//   EFOpenError      Cannot open file "<full path>". <system reason>
//   EInvalidGraphic  Unknown picture file extension (.<ext>)   (or damaged PNG / BMP data)
//   EJPEG            JPEG error #<libjpeg message code>; its Detail is "<file>: <libjpeg's text>"
//   EOutOfMemory     the image is larger than MaxPicturePixels or cannot be allocated
// A JPEG that libjpeg can decode only in part (it ends early, its data is corrupt) loads, and
// libjpeg's warning goes to stderr as "<file>: <warning>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A decoded image: Width x Height words, rows top-down, each word 0x00RRGGBB (bytes blue,
// green, red, 0 in memory), the layout of a 32-bit bitmap row.
struct TGraphic {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

// Pictures above this many pixels are refused before anything is allocated for them: a
// damaged or hostile header can claim up to 65500 x 65500 pixels, 16 GiB once decoded, and
// the texture store keeps a second copy. 2^26 pixels (8192 x 8192, 256 MiB a copy) is far
// beyond any texture the renderer can use.
constexpr uint64_t MaxPicturePixels = uint64_t{1} << 26;

class TPicture {
 public:
  // Reads and decodes the whole file; on failure throws and leaves the picture as it was.
  void LoadFromFile(const std::string& FileName);
  int Width() const { return FGraphic.Width; }
  int Height() const { return FGraphic.Height; }
  const TGraphic& Graphic() const { return FGraphic; }

 private:
  TGraphic FGraphic;
};
