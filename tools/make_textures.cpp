// make-textures OUTDIR: writes the demo's two textures, wall.jpg and height.jpg, into OUTDIR.
//
// Both are made from integer hashing and plain arithmetic only (no rand(), no libm), so every
// run on every machine writes the same files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them

namespace {

constexpr int TextureSize = 256;
constexpr int JpegQuality = 90;

struct TImage {
  int Width = 0;
  int Height = 0;
  int Components = 0;          // 3: RGB, 1: gray
  std::vector<uint8_t> Bytes;  // rows top-down
};

struct TRgb {
  double R, G, B;
};

// ---- deterministic noise ------------------------------------------------------------------

uint32_t Hash(uint32_t X, uint32_t Y, uint32_t Seed) {
  uint32_t H = X * 0x8DA6B343u ^ Y * 0xD8163841u ^ Seed * 0xCB1AB31Fu;
  H ^= H >> 16;
  H *= 0x7FEB352Du;
  H ^= H >> 15;
  H *= 0x846CA68Bu;
  H ^= H >> 16;
  return H;
}

// A value in [0, 1) from the hash.
double HashUnit(uint32_t X, uint32_t Y, uint32_t Seed) {
  return (Hash(X, Y, Seed) >> 8) / 16777216.0;
}

double SmoothStep(double T) { return T * T * (3.0 - 2.0 * T); }

// The quintic fade: its slope and curvature vanish at the lattice points, so hills show no
// creases along the cell borders.
double Fade(double T) { return T * T * T * (T * (T * 6.0 - 15.0) + 10.0); }

double Lerp(double A, double B, double T) { return A + (B - A) * T; }

// Value noise over a lattice of Cells x Cells cells spanning the texture; the lattice wraps,
// so the result tiles.
double ValueNoise(int X, int Y, int Cells, uint32_t Seed) {
  const int CellSize = TextureSize / Cells;
  const int CellX = X / CellSize, CellY = Y / CellSize;
  const double FracX = Fade(double(X % CellSize) / CellSize);
  const double FracY = Fade(double(Y % CellSize) / CellSize);
  const auto Corner = [&](int DX, int DY) {
    return HashUnit(uint32_t((CellX + DX) % Cells), uint32_t((CellY + DY) % Cells), Seed);
  };
  return Lerp(Lerp(Corner(0, 0), Corner(1, 0), FracX), Lerp(Corner(0, 1), Corner(1, 1), FracX),
              FracY);
}

// Octaves of value noise from FirstCells cells up, each half as strong; result in [0, 1).
double FractalNoise(int X, int Y, int FirstCells, int Octaves, uint32_t Seed) {
  double Sum = 0.0, Amplitude = 1.0, Total = 0.0;
  for (int Octave = 0, Cells = FirstCells; Octave < Octaves; ++Octave, Cells *= 2) {
    Sum += Amplitude * ValueNoise(X, Y, Cells, Seed + uint32_t(Octave));
    Total += Amplitude;
    Amplitude *= 0.5;
  }
  return Sum / Total;
}

// Gradient noise over a wrapping lattice: each lattice point gets one of eight unit gradients.
// Unlike value noise it has no plateaus at the lattice points, so hills come out round.
double GradientNoise(int X, int Y, int Cells, uint32_t Seed) {
  struct TDirection {
    double X, Y;
  };
  static constexpr double D = 0.70710678118654752;  // 1 / sqrt(2)
  static constexpr TDirection Gradients[8] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                              {D, D}, {-D, D}, {D, -D}, {-D, -D}};
  const int CellSize = TextureSize / Cells;
  const int CellX = X / CellSize, CellY = Y / CellSize;
  const double FracX = double(X % CellSize) / CellSize;
  const double FracY = double(Y % CellSize) / CellSize;
  const auto Corner = [&](int DX, int DY) {
    const uint32_t Pick =
        Hash(uint32_t((CellX + DX) % Cells), uint32_t((CellY + DY) % Cells), Seed) >> 29;
    return Gradients[Pick].X * (FracX - DX) + Gradients[Pick].Y * (FracY - DY);
  };
  return Lerp(Lerp(Corner(0, 0), Corner(1, 0), Fade(FracX)),
              Lerp(Corner(0, 1), Corner(1, 1), Fade(FracX)), Fade(FracY));
}

uint8_t ToByte(double Value) {
  if (Value <= 0.0) return 0;
  if (Value >= 255.0) return 255;
  return uint8_t(Value + 0.5);
}

// ---- the wall -------------------------------------------------------------------------------

// Running bond: bricks 64 x 32 with 3-pixel mortar joints on their top and left sides, every
// other course shifted by half a brick, so that the pattern tiles.
constexpr int BrickWidth = 64;
constexpr int BrickHeight = 32;
constexpr int Joint = 3;

struct TBrickPlace {
  bool Mortar;
  int Course, Column;  // which brick
  int LocalX, LocalY;  // position inside the brick, joints included
};

TBrickPlace LocateBrick(int X, int Y) {
  TBrickPlace Place;
  Place.Course = Y / BrickHeight;
  const int Shifted = (X + (Place.Course % 2) * BrickWidth / 2) % TextureSize;
  Place.Column = Shifted / BrickWidth;
  Place.LocalX = Shifted % BrickWidth;
  Place.LocalY = Y % BrickHeight;
  Place.Mortar = Place.LocalX < Joint || Place.LocalY < Joint;
  return Place;
}

// Each brick gets its own tone; light falls from the top left, so the brick's top and left
// rims are lit and its bottom and right rims are in shade.
TRgb BrickColour(const TBrickPlace& Place, int X, int Y) {
  const uint32_t Id = uint32_t(Place.Course * 16 + Place.Column);
  const double Tone = 0.78 + 0.4 * HashUnit(Id, 0, 11);
  const double Warmth = HashUnit(Id, 1, 12);
  const double Grain = 0.8 + 0.4 * FractalNoise(X, Y, 16, 4, 100);
  const double Speck = HashUnit(uint32_t(X), uint32_t(Y), 13) < 0.04 ? 0.75 : 1.0;
  const int FromLeft = Place.LocalX - Joint, FromTop = Place.LocalY - Joint;
  const int FromRight = BrickWidth - 1 - Place.LocalX, FromBottom = BrickHeight - 1 - Place.LocalY;
  double Bevel = 1.0;
  if (FromTop < 2 || FromLeft < 2) Bevel = 1.25;
  if (FromBottom < 3 || FromRight < 3) Bevel = 0.65;
  const double Shade = Tone * Grain * Speck * Bevel;
  return {(150.0 + 30.0 * Warmth) * Shade, (64.0 + 14.0 * Warmth) * Shade, 44.0 * Shade};
}

// Mortar is recessed: darker just below a brick's bottom edge, where the brick casts shade.
TRgb MortarColour(const TBrickPlace& Place, int X, int Y) {
  const double Grain = 0.85 + 0.3 * FractalNoise(X, Y, 32, 3, 200);
  const double Shadow = Place.LocalY == 0 ? 0.7 : 1.0;
  const double Shade = Grain * Shadow;
  return {172.0 * Shade, 166.0 * Shade, 154.0 * Shade};
}

// Damp, sooty foot of the wall: the bottom quarter darkens and greys towards the bottom edge,
// under a ragged border. Together with the marker it makes a flipped mapping plain to see.
TRgb Damp(TRgb Colour, int X, int Y) {
  const double Border = TextureSize - 72 + 24.0 * FractalNoise(X, 0, 8, 3, 300);
  if (Y < Border) return Colour;
  const double Depth = SmoothStep((Y - Border) / (TextureSize - Border));
  const double Gray = (Colour.R + Colour.G + Colour.B) / 3.0;
  const double Dark = 1.0 - 0.7 * Depth;
  return {Lerp(Colour.R, Gray, 0.6 * Depth) * Dark, Lerp(Colour.G, Gray, 0.6 * Depth) * Dark,
          Lerp(Colour.B, Gray, 0.6 * Depth) * Dark};
}

// A yellow painted "F" on the top-left brick, 5 x 7 cells of 3 pixels: it reads correctly
// only when the texture is neither mirrored nor flipped.
bool IsMarker(int X, int Y) {
  static const char* const Glyph[7] = {"#####", "#....", "#....", "####.",
                                       "#....", "#....", "#...."};
  constexpr int Cell = 3, Left = 10, Top = 7;
  const int Column = (X - Left) / Cell, Row = (Y - Top) / Cell;
  if (X < Left || Y < Top || Column >= 5 || Row >= 7) return false;
  return Glyph[Row][Column] == '#';
}

TImage MakeWall() {
  TImage Image{TextureSize, TextureSize, 3, {}};
  Image.Bytes.reserve(TextureSize * TextureSize * 3);
  for (int Y = 0; Y < TextureSize; ++Y)
    for (int X = 0; X < TextureSize; ++X) {
      const TBrickPlace Place = LocateBrick(X, Y);
      TRgb Colour = Place.Mortar ? MortarColour(Place, X, Y) : BrickColour(Place, X, Y);
      if (IsMarker(X, Y)) Colour = {236.0, 204.0, 64.0};
      Colour = Damp(Colour, X, Y);
      Image.Bytes.push_back(ToByte(Colour.R));
      Image.Bytes.push_back(ToByte(Colour.G));
      Image.Bytes.push_back(ToByte(Colour.B));
    }
  return Image;
}

// ---- the height map -------------------------------------------------------------------------

// Rolling hills: four octaves of tiling gradient noise, stretched to the full gray range.
double HillHeight(int X, int Y) {
  double Sum = 0.0, Amplitude = 1.0;
  for (int Octave = 0, Cells = 4; Octave < 4; ++Octave, Cells *= 2, Amplitude *= 0.45)
    Sum += Amplitude * GradientNoise(X, Y, Cells, 400 + uint32_t(Octave));
  return Sum;
}

TImage MakeHeightMap() {
  std::vector<double> Heights;
  Heights.reserve(TextureSize * TextureSize);
  for (int Y = 0; Y < TextureSize; ++Y)
    for (int X = 0; X < TextureSize; ++X) Heights.push_back(HillHeight(X, Y));
  double Low = Heights[0], High = Heights[0];
  for (double H : Heights) {
    if (H < Low) Low = H;
    if (H > High) High = H;
  }
  TImage Image{TextureSize, TextureSize, 1, {}};
  for (double H : Heights) Image.Bytes.push_back(ToByte(255.0 * (H - Low) / (High - Low)));
  return Image;
}

// ---- writing --------------------------------------------------------------------------------

// libjpeg's default error handler prints the message and ends the process, which is what a
// build tool should do.
bool WriteJpeg(const TImage& Image, const std::string& FileName) {
  FILE* File = std::fopen(FileName.c_str(), "wb");
  if (File == nullptr) {
    std::perror(FileName.c_str());
    return false;
  }
  jpeg_compress_struct Info{};
  jpeg_error_mgr Error{};
  Info.err = jpeg_std_error(&Error);
  jpeg_create_compress(&Info);
  jpeg_stdio_dest(&Info, File);
  Info.image_width = JDIMENSION(Image.Width);
  Info.image_height = JDIMENSION(Image.Height);
  Info.input_components = Image.Components;
  Info.in_color_space = Image.Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, JpegQuality, TRUE);
  jpeg_start_compress(&Info, TRUE);
  const size_t Stride = size_t(Image.Width) * Image.Components;
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<JSAMPLE*>(Image.Bytes.data() + Info.next_scanline * Stride);
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  jpeg_destroy_compress(&Info);
  if (std::fclose(File) != 0) {
    std::perror(FileName.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int ArgumentCount, char** Arguments) {
  if (ArgumentCount != 2) {
    std::fprintf(stderr, "usage: make-textures OUTDIR\n");
    return 2;
  }
  const std::string Folder = Arguments[1];
  const bool Written = WriteJpeg(MakeWall(), Folder + "/wall.jpg") &&
                       WriteJpeg(MakeHeightMap(), Folder + "/height.jpg");
  return Written ? 0 : 1;
}
