// The texture store: the images the span filler maps onto triangles, loaded once at start-up.
// Element i of Textures and of TexturePixels belong to the texture with index i; both arrays
// always have the same length, and indices are given out in load order from 0.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixels/quick_pixels.h"
#include "platform/bitmap.h"

using TTextureBitmaps = std::vector<std::unique_ptr<TBitmap>>;
using TTexturePixels = std::vector<std::unique_ptr<TQuickPixels>>;

// Each bitmap is a pf32bit copy of its image at the image's own size.
extern TTextureBitmaps Textures;
// Element i is attached to element i of Textures.
extern TTexturePixels TexturePixels;

// Loads the image file (the picture loader picks the decoder by extension) and returns the
// index of the new texture. Any failure (the file cannot be opened, unknown extension, damaged
// data, out of memory, an image of one row, which the pixel accessor cannot attach to) raises
// that error and leaves both arrays as they were.
int32_t LoadTexture(const std::string& FileName);
// Empties the store (program end, tests).
void ReleaseTextures();
