// Fuzzes the picture loader with whole files. The input is written as it is to a file whose
// extension its first byte picks, so that each format's own first byte (JPEG FF, PNG 89,
// BMP 'B') reaches its decoder and the seeds are plain image files, while a mutated first byte
// sends the data to another decoder. Failing with one of the platform's exceptions is the
// loader's contract; anything else, or a decoded image that breaks TGraphic's layout, is a
// finding.
//
// A JPEG or PNG header may claim any size up to MaxPicturePixels, and a file cut short after
// its headers still decodes at that size (the rest padded gray): a hundred bytes can ask for
// 2^26 pixels, about half a second in a release build and tens of seconds under the
// sanitizers. Such inputs only repeat at length what small ones do, so those between
// SkippedAbove and the limit are not run; claims above the limit, which must be refused from the
// header, still are.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "platform/picture.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Broken(const char* Contract) {
  std::fprintf(stderr, "picture_fuzz: broken contract: %s\n", Contract);
  std::abort();
}

// One folder per process, removed when the run ends normally.
const fs::path& Folder() {
  static const fs::path Path = [] {
    std::string Pattern = (fs::temp_directory_path() / "orvane-picture-fuzz-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) Broken("cannot make a temporary folder");
    std::atexit([] {
      std::error_code Ignored;
      fs::remove_all(Folder(), Ignored);
    });
    return fs::path(Pattern);
  }();
  return Path;
}

void WriteFile(const fs::path& Path, const uint8_t* Data, size_t Size) {
  FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr || std::fwrite(Data, 1, Size, File) != Size || std::fclose(File) != 0)
    Broken("cannot write the input file");
}

constexpr uint64_t SkippedAbove = uint64_t{1} << 20;

uint32_t BigEndian16(const uint8_t* Bytes) { return uint32_t(Bytes[0]) << 8 | Bytes[1]; }
uint32_t BigEndian32(const uint8_t* Bytes) {
  return BigEndian16(Bytes) << 16 | BigEndian16(Bytes + 2);
}

// Whether any header in the data could claim a skipped size, read loosely: every JPEG frame
// header (FF C0 to FF CF but for the table markers C4, C8, CC) wherever it lies, and a PNG IHDR
// at its place. Any one, not the largest: a claim above the limit elsewhere in the data does
// not keep the decoder from taking a large one first. A BMP needs no filter: one whose file
// cannot hold the rows it claims is refused from its header.
bool ClaimsSkippedSize(const uint8_t* Data, size_t Size) {
  bool Skipped = false;
  const auto Claim = [&](uint64_t Width, uint64_t Height) {
    Skipped |= Width * Height > SkippedAbove && Width * Height <= MaxPicturePixels;
  };
  for (size_t I = 0; I + 9 <= Size; ++I) {
    const uint8_t Code = Data[I + 1];
    if (Data[I] == 0xFF && (Code & 0xF0) == 0xC0 && Code != 0xC4 && Code != 0xC8 && Code != 0xCC)
      Claim(BigEndian16(Data + I + 7), BigEndian16(Data + I + 5));
  }
  if (Size >= 24 && std::memcmp(Data + 12, "IHDR", 4) == 0)
    Claim(BigEndian32(Data + 16), BigEndian32(Data + 20));
  return Skipped;
}

void CheckGraphic(const TPicture& Picture) {
  const TGraphic& Graphic = Picture.Graphic();
  if (Graphic.Width <= 0 || Graphic.Height <= 0) Broken("a loaded picture without pixels");
  if (Graphic.Pixels.size() != size_t(Graphic.Width) * size_t(Graphic.Height))
    Broken("pixel count differs from width x height");
  if (uint64_t(Graphic.Width) * uint64_t(Graphic.Height) > MaxPicturePixels)
    Broken("a picture above the pixel limit");
  for (uint32_t Pixel : Graphic.Pixels)
    if (Pixel >> 24 != 0) Broken("a pixel whose fourth byte is not 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (ClaimsSkippedSize(Data, Size)) return -1;  // not kept in the corpus
  const char* const Extensions[4] = {".jpg", ".png", ".bmp", ".jpg"};
  const fs::path Path = Folder() / (std::string("input") + Extensions[Size ? Data[0] % 4 : 0]);
  WriteFile(Path, Data, Size);
  TPicture Picture;
  try {
    Picture.LoadFromFile(Path.string());
  } catch (const Exception&) {
    return 0;
  }
  CheckGraphic(Picture);
  return 0;
}
