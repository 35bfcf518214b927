#include "tools/render/files.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

std::filesystem::path StartDirectory;  // where the tool was started: relative outputs go there

// Output names are the user's, relative to the directory the tool was started in, whatever
// --dir changed to for the textures.
std::string OutputPath(const std::string& Name) {
  const std::filesystem::path Path(Name);
  return Path.is_absolute() ? Name : (StartDirectory / Path).string();
}

[[noreturn]] void FailWrite(const std::string& File, const std::string& Reason) {
  if (File == "-") throw std::runtime_error("Cannot write to standard output. " + Reason);
  throw std::runtime_error("Cannot write file \"" + File + "\". " + Reason);
}

}  // namespace

void NoteStartDirectory() {
  std::error_code Error;
  StartDirectory = std::filesystem::current_path(Error);  // empty if gone: names stay as given
}

FILE* OpenOutput(const std::string& File) {
  if (File == "-") return stdout;
  FILE* F = std::fopen(OutputPath(File).c_str(), "wb");
  if (!F) FailWrite(File, std::strerror(errno));
  return F;
}

void CloseOutput(const std::string& File, FILE* F, bool Written) {
  const bool Closed = F == stdout ? std::fflush(F) == 0 : std::fclose(F) == 0;
  if (!Closed || !Written) FailWrite(File, std::strerror(errno));
}

void WriteRaw(const std::string& File, const std::vector<uint32_t>& Frame) {
  FILE* F = OpenOutput(File);
  // Words are written as they lie in memory: little-endian on every machine the demo runs on.
  const bool Written = std::fwrite(Frame.data(), 4, Frame.size(), F) == Frame.size();
  CloseOutput(File, F, Written);
}

// The window shows row 0 at the bottom; a PNG starts with the top row.
void WritePng(const std::string& File, const std::vector<uint32_t>& Frame, int32_t Width,
              int32_t Height) {
  std::vector<uint8_t> Rgb(size_t(Width) * Height * 3);
  for (int32_t Y = 0; Y < Height; ++Y) {
    const uint32_t* Source = Frame.data() + size_t(Height - 1 - Y) * Width;
    uint8_t* Target = Rgb.data() + size_t(Y) * Width * 3;
    for (int32_t X = 0; X < Width; ++X) {
      Target[3 * X] = uint8_t(Source[X] >> 16);
      Target[3 * X + 1] = uint8_t(Source[X] >> 8);
      Target[3 * X + 2] = uint8_t(Source[X]);
    }
  }
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = uint32_t(Width);
  Image.height = uint32_t(Height);
  Image.format = PNG_FORMAT_RGB;
  FILE* F = OpenOutput(File);
  const bool Written = png_image_write_to_stdio(&Image, F, 0, Rgb.data(), 0, nullptr);
  const std::string Reason = Written ? "" : Image.message;
  png_image_free(&Image);
  if (!Written) {
    if (F != stdout) std::fclose(F);
    FailWrite(File, Reason);
  }
  CloseOutput(File, F, true);
}
