// The texture store: the images the span filler maps onto triangles, loaded once at start-up.
// Element i of Textures, TexturePixels and TextureTexels belong to the texture with index i; the
// arrays always have the same length, and indices are given out in load order from 0.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixels/quick_pixels.h"
#include "platform/bitmap.h"
#include "renderer/texels.h"

using TTextureBitmaps = std::vector<std::unique_ptr<TBitmap>>;
using TTexturePixels = std::vector<std::unique_ptr<TQuickPixels>>;

// Each bitmap is a pf32bit copy of its image at the image's own size.
extern TTextureBitmaps Textures;
// Element i is attached to element i of Textures.
extern TTexturePixels TexturePixels;
// Element i reads element i of Textures as element i of TexturePixels does (built once, when
// the texture is added).
extern std::vector<TTexels> TextureTexels;

// Loads the image file (the picture loader picks the decoder by extension) and returns the
// index of the new texture. Any failure (the file cannot be opened, unknown extension, damaged
// data, out of memory, an image of one row, which the pixel accessor cannot attach to) raises
// that error and leaves the arrays as they were.
int32_t LoadTexture(const std::string& FileName);
// LoadTexture's last steps, for a texture made in code: adds the bitmap, which must be pf32bit
// (every loaded image is converted to it), and returns its index. A bitmap of another format, or
// one the accessor cannot attach to, raises an error and leaves the arrays as they were.
int32_t AddTexture(std::unique_ptr<TBitmap> Bitmap);
// Empties the store (program end, tests).
void ReleaseTextures();
