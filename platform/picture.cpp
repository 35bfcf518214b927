// The picture loader: picks a decoder by extension, opens the file and decodes it whole.
#include "platform/picture.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <jpeglib.h>  // after <cstdio>: it uses FILE and size_t without declaring them
#include <png.h>

#include "platform/errors.h"

namespace {

// ---- choosing the decoder -----------------------------------------------------------------

enum class TPictureFormat { Jpeg, Png, Bmp };

// The text after the last dot of the name's last component, as written; "" when there is none.
// Not std::filesystem::path::extension, which finds none in a name whose only dot comes first
// (".jpg", which the toolkit reads as a JPEG file named by its extension alone).
std::string FileExtension(const std::string& FileName) {
  const size_t NameStart =
      FileName.find_last_of('/') == std::string::npos ? 0 : FileName.find_last_of('/') + 1;
  const size_t Dot = FileName.find_last_of('.');
  if (Dot == std::string::npos || Dot < NameStart) return "";
  return FileName.substr(Dot + 1);
}

std::string LowerCaseAscii(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Text;
}

TPictureFormat FormatForFileName(const std::string& FileName) {
  const std::string Extension = FileExtension(FileName);
  const std::string Key = LowerCaseAscii(Extension);
  if (Key == "jpg" || Key == "jpeg") return TPictureFormat::Jpeg;
  if (Key == "png") return TPictureFormat::Png;
  if (Key == "bmp") return TPictureFormat::Bmp;
  throw EInvalidGraphic("Unknown picture file extension (." + Extension + ")");
}

// ---- opening the file ---------------------------------------------------------------------

struct TFileCloser {
  void operator()(FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

// File names are UTF-8. On Windows a path is wide, and the narrow one would be taken in the
// ANSI code page.
std::filesystem::path PathOf(const std::string& FileName) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(FileName.begin(), FileName.end()));
#else
  return FileName;
#endif
}

std::string NameOf(const std::filesystem::path& Path) {
#ifdef _WIN32
  const std::u8string Name = Path.u8string();
  return std::string(Name.begin(), Name.end());
#else
  return Path.string();
#endif
}

// The name the user sees in the error: absolute, with "." and ".." resolved, as the toolkit's
// ExpandFileName would give it. Falls back to the name as given if the current directory is gone.
std::string FullPathName(const std::string& FileName) {
  std::error_code Error;
  const std::filesystem::path Absolute = std::filesystem::absolute(PathOf(FileName), Error);
  if (Error) return FileName;
  return NameOf(Absolute.lexically_normal());
}

[[noreturn]] void RaiseOpenError(const std::string& FileName, int Code) {
  throw EFOpenError("Cannot open file \"" + FullPathName(FileName) + "\". " + std::strerror(Code));
}

#ifdef _WIN32
// Windows refuses to open a directory as a file, with "Permission denied"; it is reported as
// on every other system.
TFile OpenPictureFile(const std::string& FileName) {
  const std::filesystem::path Path = PathOf(FileName);
  FILE* File = ::_wfopen(Path.c_str(), L"rb");
  if (File == nullptr) {
    int Code = errno;
    std::error_code Ignored;
    if (std::filesystem::is_directory(Path, Ignored)) Code = EISDIR;
    RaiseOpenError(FileName, Code);
  }
  return TFile(File);
}
#else
// Refuses a directory here: stdio would open one and fail only at the first read, which the
// decoders would then report as an empty or damaged image.
TFile OpenPictureFile(const std::string& FileName) {
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) RaiseOpenError(FileName, errno);
  struct stat Status {};
  int Code = 0;
  if (::fstat(Handle, &Status) != 0)
    Code = errno;
  else if (S_ISDIR(Status.st_mode))
    Code = EISDIR;
  FILE* File = Code == 0 ? ::fdopen(Handle, "rb") : nullptr;
  if (File == nullptr) {
    if (Code == 0) Code = errno;
    ::close(Handle);
    RaiseOpenError(FileName, Code);
  }
  return TFile(File);
}
#endif

// ---- the decoded image ----------------------------------------------------------------------

bool FitsPictureLimit(uint64_t Width, uint64_t Height) {
  return Width * Height <= MaxPicturePixels;
}

[[noreturn]] void RaisePictureTooLarge(uint64_t Width, uint64_t Height) {
  throw EOutOfMemory("Out of memory: a picture of " + std::to_string(Width) + " x " +
                     std::to_string(Height) + " pixels exceeds the limit of " +
                     std::to_string(MaxPicturePixels) + " pixels");
}

// Sizes Graphic for Width x Height pixels; false when the memory cannot be had.
bool AllocatePixels(TGraphic& Graphic, uint32_t Width, uint32_t Height) noexcept {
  try {
    Graphic.Pixels.assign(static_cast<size_t>(Width) * Height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  Graphic.Width = static_cast<int>(Width);
  Graphic.Height = static_cast<int>(Height);
  return true;
}

uint32_t PixelWord(uint32_t Red, uint32_t Green, uint32_t Blue) {
  return (Red << 16) | (Green << 8) | Blue;
}

// ---- JPEG -------------------------------------------------------------------------------------

// libjpeg reports a fatal error by calling error_exit, whose default ends the process. Ours
// keeps libjpeg's explanation and jumps back to the frame that set up the decompressor; no C++
// exception ever crosses libjpeg's C frames, and nothing there allocates.
struct TJpegErrorManager {
  jpeg_error_mgr Base;  // first member: libjpeg hands back a pointer to it
  std::jmp_buf Escape;
  char Explanation[JMSG_LENGTH_MAX] = {};  // of the error that stopped the decoder
  char Warning[JMSG_LENGTH_MAX] = {};      // of the first warning; "" when there was none
};

TJpegErrorManager& ErrorManagerOf(j_common_ptr Info) {
  return *reinterpret_cast<TJpegErrorManager*>(Info->err);
}

[[noreturn]] void LeaveJpegDecoder(j_common_ptr Info) {
  TJpegErrorManager& Manager = ErrorManagerOf(Info);
  (*Info->err->format_message)(Info, Manager.Explanation);
  std::longjmp(Manager.Escape, 1);
}

// Warnings (corrupt entropy data, a file that ends early) do not fail the load: libjpeg pads
// what is missing and goes on. The first is kept (libjpeg's default emit_message passes on
// only the first of a file) and reported once the file has loaded: a file that then fails
// after all is reported by its error alone.
void KeepJpegWarning(j_common_ptr Info) {
  (*Info->err->format_message)(Info, ErrorManagerOf(Info).Warning);
}

enum class TJpegOutcome { Decoded, Failed, TooLarge, NoMemory };

// Everything the decoding frame touches, kept outside that frame so that a longjmp into it
// skips no destructor and clobbers no local.
struct TJpegJob {
  FILE* File = nullptr;
  TGraphic* Graphic = nullptr;
  jpeg_decompress_struct Info{};  // zeroed: destroying it before creation is then harmless
  TJpegErrorManager Error{};
  int ErrorCode = 0;
  uint64_t Width = 0, Height = 0;
};

// CMYK comes out of libjpeg as stored. Files with an Adobe marker hold the channels
// inverted, 255 meaning no ink: Photoshop writes them so, and readers have followed it ever
// since; files without the marker are taken to hold plain ink amounts. The conversion is the naive
// one, without a colour profile: each of red, green, blue is (1 - ink) x (1 - black).
void StoreCmykRow(const JSAMPLE* Source, uint32_t Width, bool Inverted, uint32_t* Target) {
  for (uint32_t X = 0; X < Width; ++X, Source += 4) {
    uint32_t Ink[4];
    for (int C = 0; C < 4; ++C) Ink[C] = Inverted ? Source[C] : 255u - Source[C];
    const auto Channel = [&](int C) { return (Ink[C] * Ink[3] + 127) / 255; };
    Target[X] = PixelWord(Channel(0), Channel(1), Channel(2));
  }
}

void StoreRgbRow(const JSAMPLE* Source, uint32_t Width, uint32_t* Target) {
  for (uint32_t X = 0; X < Width; ++X, Source += 3)
    Target[X] = PixelWord(Source[0], Source[1], Source[2]);
}

// Asks for RGB (grayscale expands to R = G = B) and keeps every other decompression parameter
// at libjpeg's default, so texels are the library's standard decode. Only CMYK and YCCK
// cannot become RGB inside libjpeg; those come out as CMYK and are converted here.
void ChooseJpegOutput(jpeg_decompress_struct& Info) {
  const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  Info.out_color_space = Cmyk ? JCS_CMYK : JCS_RGB;
}

// The one frame that calls libjpeg. It owns no C++ object: a longjmp from any libjpeg call
// lands at the setjmp below, which frees the decompressor and everything it allocated.
TJpegOutcome RunJpegDecompressor(TJpegJob& Job) {
  Job.Info.err = jpeg_std_error(&Job.Error.Base);
  Job.Error.Base.error_exit = LeaveJpegDecoder;
  Job.Error.Base.output_message = KeepJpegWarning;
  if (setjmp(Job.Error.Escape) != 0) {
    Job.ErrorCode = Job.Error.Base.msg_code;
    jpeg_destroy_decompress(&Job.Info);
    return TJpegOutcome::Failed;
  }
  jpeg_create_decompress(&Job.Info);
  jpeg_stdio_src(&Job.Info, Job.File);
  jpeg_read_header(&Job.Info, TRUE);
  ChooseJpegOutput(Job.Info);
  Job.Width = Job.Info.image_width;
  Job.Height = Job.Info.image_height;
  // Before jpeg_start_decompress: a progressive file makes libjpeg allocate coefficient
  // buffers for the whole image there.
  if (!FitsPictureLimit(Job.Width, Job.Height)) {
    jpeg_destroy_decompress(&Job.Info);
    return TJpegOutcome::TooLarge;
  }
  jpeg_start_decompress(&Job.Info);
  const uint32_t Width = Job.Info.output_width;
  if (!AllocatePixels(*Job.Graphic, Width, Job.Info.output_height)) {
    jpeg_destroy_decompress(&Job.Info);
    return TJpegOutcome::NoMemory;
  }
  JSAMPARRAY Row =
      (*Job.Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Job.Info), JPOOL_IMAGE,
                                    Width * static_cast<uint32_t>(Job.Info.output_components), 1);
  const bool Cmyk = Job.Info.out_color_space == JCS_CMYK;
  while (Job.Info.output_scanline < Job.Info.output_height) {
    uint32_t* Target = Job.Graphic->Pixels.data() + size_t{Job.Info.output_scanline} * Width;
    if (jpeg_read_scanlines(&Job.Info, Row, 1) != 1) break;
    if (Cmyk)
      StoreCmykRow(Row[0], Width, Job.Info.saw_Adobe_marker, Target);
    else
      StoreRgbRow(Row[0], Width, Target);
  }
  jpeg_finish_decompress(&Job.Info);
  jpeg_destroy_decompress(&Job.Info);
  return TJpegOutcome::Decoded;
}

// A file that ends early loads: libjpeg warns, pads the missing data and the rows it could not
// decode come out mid-gray (progressive files show their last complete scans instead). It
// fails only when the file ends before the first scan's data, or is empty.
TGraphic DecodeJpeg(FILE* File, const std::string& FileName) {
  TGraphic Graphic;
  TJpegJob Job;
  Job.File = File;
  Job.Graphic = &Graphic;
  switch (RunJpegDecompressor(Job)) {
    case TJpegOutcome::Decoded:
      // The user hears of a damaged file that loaded all the same.
      if (Job.Error.Warning[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", FileName.c_str(), Job.Error.Warning);
      return Graphic;
    case TJpegOutcome::Failed:
      throw EJPEG("JPEG error #" + std::to_string(Job.ErrorCode),
                  FileName + ": " + Job.Error.Explanation);
    case TJpegOutcome::TooLarge:
      RaisePictureTooLarge(Job.Width, Job.Height);
    case TJpegOutcome::NoMemory:
      break;
  }
  throw EOutOfMemory();
}

// ---- PNG --------------------------------------------------------------------------------------

[[noreturn]] void RaisePngError(const png_image& Image) {
  throw EInvalidGraphic(std::string("PNG error: ") + Image.message);
}

// libpng's simplified interface does its own setjmp/longjmp inside libpng. Transparency is
// dropped: colours are taken as stored, not blended onto anything.
TGraphic DecodePng(FILE* File) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&Image, File)) RaisePngError(Image);
  Image.format = PNG_FORMAT_BGRA;
  TGraphic Graphic;
  if (!FitsPictureLimit(Image.width, Image.height)) {
    png_image_free(&Image);
    RaisePictureTooLarge(Image.width, Image.height);
  }
  if (!AllocatePixels(Graphic, Image.width, Image.height)) {
    png_image_free(&Image);
    throw EOutOfMemory();
  }
  const bool Read = png_image_finish_read(&Image, nullptr, Graphic.Pixels.data(),
                                          static_cast<png_int_32>(Image.width * 4), nullptr);
  png_image_free(&Image);
  if (!Read) RaisePngError(Image);
  for (uint32_t& Pixel : Graphic.Pixels) Pixel &= 0x00FFFFFF;
  return Graphic;
}

// ---- BMP --------------------------------------------------------------------------------------

// The fields of BITMAPFILEHEADER and BITMAPINFOHEADER that decide how to read the rows.
struct TBmpHeader {
  uint32_t PixelOffset = 0;
  uint32_t InfoSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // negative for top-down rows
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
};

constexpr uint32_t BmpRgb = 0;  // BI_RGB: uncompressed, no bit fields

[[noreturn]] void RaiseInvalidBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }

uint32_t ReadLittleEndian(const uint8_t* Bytes, int Count) {
  uint32_t Value = 0;
  for (int I = Count - 1; I >= 0; --I) Value = (Value << 8) | Bytes[I];
  return Value;
}

TBmpHeader ReadBmpHeader(FILE* File) {
  uint8_t Bytes[14 + 40];
  if (std::fread(Bytes, 1, sizeof Bytes, File) != sizeof Bytes) RaiseInvalidBitmap();
  if (Bytes[0] != 'B' || Bytes[1] != 'M') RaiseInvalidBitmap();
  TBmpHeader Header;
  Header.PixelOffset = ReadLittleEndian(Bytes + 10, 4);
  Header.InfoSize = ReadLittleEndian(Bytes + 14, 4);
  Header.Width = static_cast<int32_t>(ReadLittleEndian(Bytes + 18, 4));
  Header.Height = static_cast<int32_t>(ReadLittleEndian(Bytes + 22, 4));
  Header.BitCount = static_cast<uint16_t>(ReadLittleEndian(Bytes + 28, 2));
  Header.Compression = ReadLittleEndian(Bytes + 30, 4);
  if (Header.InfoSize < 40 || Header.Width <= 0 || Header.Height == 0 ||
      Header.Height == INT32_MIN || Header.PixelOffset < 14 + Header.InfoSize)
    RaiseInvalidBitmap();
  if ((Header.BitCount != 24 && Header.BitCount != 32) || Header.Compression != BmpRgb)
    throw EInvalidGraphic("Unsupported bitmap: " + std::to_string(Header.BitCount) +
                          " bits per pixel, compression " + std::to_string(Header.Compression));
  return Header;
}

uint64_t FileSize(FILE* File) {
#ifdef _WIN32
  struct _stat64 Status {};
  if (::_fstat64(::_fileno(File), &Status) != 0) return 0;
#else
  struct stat Status {};
  if (::fstat(::fileno(File), &Status) != 0) return 0;
#endif
  return static_cast<uint64_t>(Status.st_size);
}

// Rows are stored bottom-up unless the height is negative, each padded to four bytes. A file
// too short for the rows its header claims is refused before anything is allocated, the row
// buffer included: a few bytes must not cost hundreds of megabytes.
TGraphic DecodeBmp(FILE* File) {
  const TBmpHeader Header = ReadBmpHeader(File);
  const uint32_t Width = static_cast<uint32_t>(Header.Width);
  const uint32_t Height = Header.Height < 0 ? 0u - static_cast<uint32_t>(Header.Height)
                                            : static_cast<uint32_t>(Header.Height);
  if (!FitsPictureLimit(Width, Height)) RaisePictureTooLarge(Width, Height);
  const uint32_t BytesPerPixel = Header.BitCount / 8u;
  const uint64_t RowBytes = (uint64_t{Width} * BytesPerPixel + 3) & ~uint64_t{3};
  if (Header.PixelOffset + Height * RowBytes > FileSize(File)) RaiseInvalidBitmap();
  std::vector<uint8_t> Row(RowBytes);
  TGraphic Graphic;
  if (!AllocatePixels(Graphic, Width, Height)) throw EOutOfMemory();
  if (std::fseek(File, Header.PixelOffset, SEEK_SET) != 0) RaiseInvalidBitmap();
  for (uint32_t Stored = 0; Stored < Height; ++Stored) {
    if (std::fread(Row.data(), 1, Row.size(), File) != Row.size()) RaiseInvalidBitmap();
    const uint32_t TopDownRow = Header.Height < 0 ? Stored : Height - 1 - Stored;
    uint32_t* Target = Graphic.Pixels.data() + size_t{TopDownRow} * Width;
    for (uint32_t X = 0; X < Width; ++X) {
      const uint8_t* Pixel = Row.data() + X * BytesPerPixel;
      Target[X] = PixelWord(Pixel[2], Pixel[1], Pixel[0]);
    }
  }
  return Graphic;
}

TGraphic Decode(TPictureFormat Format, FILE* File, const std::string& FileName) {
  switch (Format) {
    case TPictureFormat::Jpeg:
      return DecodeJpeg(File, FileName);
    case TPictureFormat::Png:
      return DecodePng(File);
    case TPictureFormat::Bmp:
      break;
  }
  return DecodeBmp(File);
}

}  // namespace

// As the toolkit does it: the extension is judged before the file is touched, so an unknown
// extension is reported even for a file that does not exist.
void TPicture::LoadFromFile(const std::string& FileName) {
  const TPictureFormat Format = FormatForFileName(FileName);
  const TFile File = OpenPictureFile(FileName);
  FGraphic = Decode(Format, File.get(), FileName);
}
