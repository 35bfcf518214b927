// orvane-render: the demo without a window. Renders frames of the orbit to files, or times a
// whole orbit, through the same start-up and frame stages as the window program.
#include <png.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/frame.h"
#include "orvane_version.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/column_walk.h"
#include "renderer/wide_float.h"
#include "renderer/spans.h"
#include "tools/frame_hash.h"

namespace {

// Turns command-line options into one of three jobs: a single frame at a given tick, an orbit
// written as numbered pictures, or a timed benchmark. main reads the options, notes the starting
// directory and enters the texture directory, then Run applies the thread and walk settings and
// starts the demo on an offscreen window. Each job repeats one cycle: set ToolTick, render,
// present, then read the window's frame for hashing or writing. ToolTick is the shared state that
// makes this repeatable, because the demo takes its time from it and not from real time. Bad
// options end with status 2, failures while running with status 1, and in the latter case the
// renderer and application are still shut down.
constexpr const char* ProgramName = "orvane-render";
constexpr int32_t OrbitMs = 62832;  // one turn of the camera: 2 pi x 10 s

// The figures 720, 62832 and 1920000 are typed out here by hand, so a change to TOptions::Frames,
// OrbitMs or the frame size has to be repeated in this text.
const char* const Usage =
    "usage: orvane-render [--dir DIR] --tick T [--png FILE] [--raw FILE]\n"
    "       orvane-render [--dir DIR] --orbit N [--png PATTERN] [--raw PATTERN]\n"
    "       orvane-render [--dir DIR] --bench [--frames N] [--repeat N] [--json FILE]\n"
    "                     [--threads N] [--walk W]\n"
    "       orvane-render --help | --version\n"
    "\n"
    "Renders the demo without a window, from wall.jpg and height.jpg in the current directory\n"
    "(or in DIR). Options take their value as the next argument or after '=' (--tick=0).\n"
    "\n"
    "  --tick T      render the frame the demo renders at clock tick T (milliseconds, a signed\n"
    "                32-bit number) and print its pixel count as xcount=N\n"
    "  --orbit N     render the N frames of one orbit of the camera, frame i at tick\n"
    "                i * 62832 / N (the frames --bench renders), and print their pixel count\n"
    "                summed and their frames_hash\n"
    "  --png FILE    write the frame as an RGB PNG, top row first, as the window shows it\n"
    "  --raw FILE    write colour plane 0 as the blit takes it: 800 x 600 32-bit little-endian\n"
    "                words (blue, green, red, 0), bottom row first, 1920000 bytes\n"
    "                FILE '-' is standard output (the figures then go to standard error).\n"
    "                With --orbit, FILE is a pattern with one printf integer conversion for\n"
    "                the frame number, such as frames/%04d.png; '-' writes the frames one\n"
    "                after the other\n"
    "  --bench       render N frames spread evenly over one orbit of the camera as the window\n"
    "                program renders and presents them, and print name=value lines: the\n"
    "                build and machine, fps, frame times, the pixel count summed over the run,\n"
    "                frames_hash (a hash of every presented frame), then the median time of\n"
    "                each stage over a second run that times the stages one by one\n"
    "  --frames N    frames of --bench (default 720)\n"
    "  --repeat N    time the orbit N times (default 1); print each run's fps and their\n"
    "                median as fps\n"
    "  --json FILE   also write every figure, the description of the run and the time of\n"
    "                every frame to FILE as JSON\n"
    "  --threads N   render with N threads (default: one for each core, at most 8)\n"
    "  --walk W      the column walk of span filling: plain, wide4 (SSE4.1, NEON or\n"
    "                SIMD128), wide8 (AVX2) or wide16 (AVX-512); the default is the\n"
    "                widest the processor runs\n"
    "  --dir DIR     read the textures from DIR; output files are still written relative to\n"
    "                the directory orvane-render was started in\n"
    "  -h, --help    show this text\n"
    "  --version     show the version and the commit it was built from\n";

// Kept apart from other errors so that main can answer it with a hint to --help and exit status 2;
// it is thrown before the demo is started.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// None stands for "no mode option seen yet": SetMode relies on it to notice a second one, and
// CheckCombination refuses a command line that leaves it in place.
enum class TMode { None, Tick, Orbit, Bench };

// A file name pattern of --orbit: text with exactly one integer conversion (%d, %i or %u with
// optional flags "0-+ ", a width and a precision of at most two digits each) and "%%" for a
// percent sign. It is checked when the options are read, and only the conversion itself ever
// reaches snprintf: the text around it is copied as it is.
struct TFramePattern {
  // For "frames/%04d.png" these hold "frames/", "%04d" and ".png". Conversion always ends in 'd',
  // whichever of the three letters was typed.
  std::string Before, Conversion, After;  // Before and After with "%%" already made "%"
};

// ParseOptions fills this in and CheckCombination has the last word on it; afterwards it is passed
// on as const. The initial values are the defaults that apply when an option is left out.
struct TOptions {
  TMode Mode = TMode::None;
  int32_t Tick = 0;
  int32_t OrbitFrames = 0;
  int32_t Frames = 720;
  int32_t Repeat = 1;
  int32_t Threads = 0;  // 0: the renderer's default
  // Empty leaves the choice of walk to the renderer, as Run then does not call SetColumnWalk.
  std::optional<TColumnWalk> Walk;
  // An empty string means the option was not given. The two cannot be confused, because
  // ParseOptions refuses an empty value.
  std::string Png, Raw, Json, Dir;
  // Needed because "--frames 720" leaves Frames at its default value, yet must still be refused
  // without --bench.
  bool FramesGiven = false;
  // --orbit's file name patterns, checked once; none for "-".
  std::optional<TFramePattern> PngPattern, RawPattern;
};

// ---- reading the command line -------------------------------------------------------------------

int64_t ParseInteger(const std::string& Option, const std::string& Text, int64_t Low,
                     int64_t High) {
  // strtoll sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would look like a failure.
  errno = 0;
  char* End = nullptr;
  const long long Value = std::strtoll(Text.c_str(), &End, 10);
  // The tests catch, in order, a number too large for long long, text without digits, trailing
  // characters and a value out of range. "12x" is refused because End stops at the 'x'. Base 10
  // makes "010" ten and not eight.
  if (errno != 0 || End == Text.c_str() || *End != '\0' || Value < Low || Value > High) {
    throw TUsageError(Option + " takes a whole number from " + std::to_string(Low) + " to " +
                      std::to_string(High) + ", not \"" + Text + "\"");
  }
  return Value;
}

// Compares with the names ColumnWalkName gives, so the spelling accepted here is the one
// DescribeRun prints. A new walk has to be added to this list and to the message below.
TColumnWalk ParseWalk(const std::string& Name) {
  for (TColumnWalk Walk :
       {TColumnWalk::Plain, TColumnWalk::Wide4, TColumnWalk::Wide8, TColumnWalk::Wide16})
    if (Name == ColumnWalkName(Walk)) return Walk;
  throw TUsageError("--walk takes plain, wide4, wide8 or wide16, not \"" + Name + "\"");
}

// The same mode given twice is refused as well, since the test looks for any earlier mode and not
// for a different one.
void SetMode(TOptions& O, TMode Mode) {
  if (O.Mode != TMode::None) throw TUsageError("give only one of --tick, --orbit and --bench");
  O.Mode = Mode;
}

// Returns the position after at most Most digits starting at At, or At itself if there are none.
// Further digits are left for the caller, which then finds a digit where it expects a conversion
// letter.
size_t SkipDigits(const std::string& Text, size_t At, size_t Most) {
  size_t End = At;
  while (End < Text.size() && End - At < Most && Text[End] >= '0' && Text[End] <= '9') ++End;
  return End;
}

// Goes through the pattern once, copying plain text and cutting out the single conversion.
// "50%%/%04d.png" gives Before "50%/", Conversion "%04d" and After ".png".
TFramePattern ParseFramePattern(const std::string& Option, const std::string& Pattern) {
  const auto Refuse = [&](const std::string& Why) -> TUsageError {
    return TUsageError(Option + " pattern \"" + Pattern + "\" " + Why);
  };
  TFramePattern Parsed;
  bool Found = false;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    // Chosen anew for each character, so text moves from Before to After as soon as the conversion
    // has been found.
    std::string& Text = Found ? Parsed.After : Parsed.Before;
    if (Pattern[I] != '%') {
      Text += Pattern[I];
      continue;
    }
    if (I + 1 < Pattern.size() && Pattern[I + 1] == '%') {
      Text += '%';
      ++I;
      continue;
    }
    // FrameFileName passes a single argument, so a second conversion would have nothing to print.
    if (Found) throw Refuse("has more than one % conversion");
    size_t End = I + 1;
    while (End < Pattern.size() &&
           std::string_view("0-+ ").find(Pattern[End]) != std::string_view::npos)
      ++End;
    // The limit of two digits keeps a width at 99 or less, which FrameFileName's fixed buffer
    // depends on. For "%100d" the scan stops after "10", and the remaining '0' is then refused as
    // a conversion letter.
    End = SkipDigits(Pattern, End, 2);
    if (End < Pattern.size() && Pattern[End] == '.') End = SkipDigits(Pattern, End + 1, 2);
    if (End >= Pattern.size() ||
        std::string_view("diu").find(Pattern[End]) == std::string_view::npos)
      throw Refuse("may hold only an integer conversion such as %04d (and %% for a %)");
    // The frame number is never negative: %u prints it as %d does, with an int argument.
    Parsed.Conversion = Pattern.substr(I, End - I) + 'd';
    Found = true;
    I = End;
  }
  if (!Found) throw Refuse("needs a conversion such as %04d for the frame number");
  return Parsed;
}

// With the pattern "frames/%04d.png", frame 7 becomes "frames/0007.png". Width and precision are
// at most 99 each, so the number fits the buffer with room to spare. Before and After never pass
// through snprintf and may be of any length.
std::string FrameFileName(const TFramePattern& Pattern, int32_t Frame) {
  char Number[256];
  std::snprintf(Number, sizeof Number, Pattern.Conversion.c_str(), int(Frame));
  return Pattern.Before + Number + Pattern.After;
}

// Splits "--name=value" into the name and its value.
std::pair<std::string, std::optional<std::string>> SplitOption(const std::string& Arg) {
  // The first '=' separates, so "--png=a=b.png" gives the value "a=b.png". "--png=" gives an empty
  // value, which is not the same as no value: ParseOptions then refuses it instead of taking the
  // next argument.
  const size_t Equals = Arg.find('=');
  if (Arg.rfind("--", 0) != 0 || Equals == std::string::npos) return {Arg, std::nullopt};
  return {Arg.substr(0, Equals), Arg.substr(Equals + 1)};
}

// Runs after the last argument has been read, so the order of the options does not matter. It also
// fills in the frame patterns, which is why O is not const; a bad pattern is thus reported before
// any rendering.
void CheckCombination(TOptions& O) {
  if (O.Mode == TMode::None) throw TUsageError("give one of --tick, --orbit and --bench");
  const bool Pictures = !O.Png.empty() || !O.Raw.empty();
  if (O.Mode == TMode::Bench && Pictures)
    throw TUsageError("--png and --raw go with --tick or --orbit");
  if (O.Mode != TMode::Bench && (O.FramesGiven || O.Repeat != 1 || !O.Json.empty()))
    throw TUsageError("--frames, --repeat and --json go with --bench");
  if (O.Mode == TMode::Orbit && !Pictures) throw TUsageError("--orbit needs --png or --raw");
  // Both pictures would end up mixed in one stream, with nothing to tell a reader where one stops.
  if (O.Png == "-" && O.Raw == "-")
    throw TUsageError("only one of --png and --raw can go to standard output");
  // A benchmark already prints its name=value lines on standard output.
  if (O.Json == "-") throw TUsageError("--json writes a file, not standard output");
  if (O.Mode == TMode::Orbit) {
    // For "-" the pattern stays empty, and OrbitFileName then hands the "-" on unchanged for each
    // frame.
    if (!O.Png.empty() && O.Png != "-") O.PngPattern = ParseFramePattern("--png", O.Png);
    if (!O.Raw.empty() && O.Raw != "-") O.RawPattern = ParseFramePattern("--raw", O.Raw);
  }
}

// Throws TUsageError at the first argument it cannot accept. An option that takes a value but sets
// no mode may be repeated, and the last one counts.
TOptions ParseOptions(int Argc, char** Argv) {
  TOptions O;
  for (int I = 1; I < Argc; ++I) {
    const auto [Name, Attached] = SplitOption(Argv[I]);
    bool Used = false;
    // Gives the text after '=' or else consumes the next argument by advancing I, so each branch
    // may call it once at most. The next argument is taken whatever it looks like: this lets
    // "--tick -5" work, and also makes "--png --raw" name a file "--raw". Name and Attached are
    // captured as copies because C++17 does not let a lambda capture structured bindings directly.
    auto Value = [&, Name = Name, Attached = Attached]() -> std::string {
      Used = true;
      const std::string Text = Attached ? *Attached : I + 1 < Argc ? Argv[++I] : "";
      if (Text.empty()) throw TUsageError(Name + " needs a value");
      return Text;
    };
    if (Name == "--tick") {
      SetMode(O, TMode::Tick);
      O.Tick = int32_t(ParseInteger(Name, Value(), INT32_MIN, INT32_MAX));
    } else if (Name == "--orbit") {
      SetMode(O, TMode::Orbit);
      O.OrbitFrames = int32_t(ParseInteger(Name, Value(), 1, 10000000));
    } else if (Name == "--bench") {
      SetMode(O, TMode::Bench);
    } else if (Name == "--png") {
      O.Png = Value();
    } else if (Name == "--raw") {
      O.Raw = Value();
    } else if (Name == "--json") {
      O.Json = Value();
    } else if (Name == "--frames") {
      O.Frames = int32_t(ParseInteger(Name, Value(), 1, 10000000));
      O.FramesGiven = true;
    } else if (Name == "--repeat") {
      O.Repeat = int32_t(ParseInteger(Name, Value(), 1, 1000));
    } else if (Name == "--dir") {
      O.Dir = Value();
    } else if (Name == "--walk") {
      O.Walk = ParseWalk(Value());
    } else if (Name == "--threads") {
      O.Threads = int32_t(ParseInteger(Name, Value(), 1, MaxRenderThreads));
    } else {
      throw TUsageError("unknown option " + Name);
    }
    // Used is still false here when the branch never asked for a value, so "--bench=3" is refused
    // instead of losing the 3 silently.
    if (Attached && !Used) throw TUsageError(Name + " takes no value");
  }
  CheckCombination(O);
  return O;
}

// ---- the build and the machine ------------------------------------------------------------------

std::string CompilerName() {
#if defined(__clang__)
  // Clang defines __GNUC__ too, so it has to be tested before GCC.
  return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("gcc ") + __VERSION__;
#elif defined(_MSC_VER)
  return "msvc " + std::to_string(_MSC_VER);
#else
  return "unknown";
#endif
}

// The processor's model name as the system reports it; "unknown" where it does not (ARM
// kernels often list no model name).
std::string CpuModelName() {
  // Where this file does not exist the stream fails to open, the first getline fails and the
  // function falls through to "unknown"; no separate case per system is needed.
  std::ifstream Info("/proc/cpuinfo");
  std::string Line;
  while (std::getline(Info, Line)) {
    // rfind with position 0 can match only at the start of the line. The first matching line
    // decides, so later processors in the list are not looked at.
    if (Line.rfind("model name", 0) != 0) continue;
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) break;
    const size_t Start = Line.find_first_not_of(" \t", Colon + 1);
    return Start == std::string::npos ? "unknown" : Line.substr(Start);
  }
  return "unknown";
}

std::string VersionLine() {
  std::string Line = std::string(ProgramName) + " " + ORVANE_VERSION;
  if (*ORVANE_COMMIT) Line += std::string(" (commit ") + ORVANE_COMMIT + ")";
  return Line;
}

// ---- figures, printed as name=value lines and kept for the JSON file ------------------------

struct TFigure {
  // Text is already formatted, so the printed lines and the JSON file show the same digits.
  std::string Name, Text;
  // True makes JsonObject write Text without quotes, so it must then be a valid JSON number.
  bool Number;
};

using TFigures = std::vector<TFigure>;

// Fixed(16.66667, 4) gives "16.6667". A result longer than the buffer would be cut short, not
// written past its end.
std::string Fixed(double Value, int Decimals) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

void AddText(TFigures& Figures, const std::string& Name, const std::string& Text) {
  Figures.push_back({Name, Text, false});
}

void AddNumber(TFigures& Figures, const std::string& Name, const std::string& Text) {
  Figures.push_back({Name, Text, true});
}

void PrintFigures(FILE* Out, const TFigures& Figures) {
  for (const TFigure& F : Figures) std::fprintf(Out, "%s=%s\n", F.Name.c_str(), F.Text.c_str());
}

// Asks the renderer for the threads and the walk in use instead of repeating the options, which
// may have left them open. Call it after Run has applied those options, or it describes the wrong
// settings.
TFigures DescribeRun(const TOptions& O) {
  TFigures Run;
  AddText(Run, "version", ORVANE_VERSION);
  if (*ORVANE_COMMIT) AddText(Run, "commit", ORVANE_COMMIT);
  AddText(Run, "compiler", CompilerName());
  AddText(Run, "build_type", ORVANE_BUILD_TYPE);
  AddText(Run, "cpu", CpuModelName());
  AddNumber(Run, "cores", std::to_string(std::thread::hardware_concurrency()));
  AddNumber(Run, "threads", std::to_string(RenderThreads()));
  AddText(Run, "walk", ColumnWalkName(CurrentColumnWalk()));
  AddText(Run, "wide", WideFormatName());
  AddNumber(Run, "frames", std::to_string(O.Frames));
  AddNumber(Run, "repeat", std::to_string(O.Repeat));
  return Run;
}

// ---- output files -------------------------------------------------------------------------------

std::filesystem::path StartDirectory;  // where the tool was started: relative outputs go there

// Output names are the user's, relative to the directory the tool was started in, whatever
// --dir changed to for the textures.
std::string OutputPath(const std::string& Name) {
  // Started in /work, "out.png" becomes "/work/out.png", while an absolute name is passed through.
  // With an empty StartDirectory the join gives back the name as it was.
  const std::filesystem::path Path(Name);
  return Path.is_absolute() ? Name : (StartDirectory / Path).string();
}

// Does not return, so callers can go on as if the file were good. The message uses the name as the
// user typed it, not the path made by OutputPath.
[[noreturn]] void FailWrite(const std::string& File, const std::string& Reason) {
  if (File == "-") throw std::runtime_error("Cannot write to standard output. " + Reason);
  throw std::runtime_error("Cannot write file \"" + File + "\". " + Reason);
}

// Opens File for writing, or hands out standard output for "-".
FILE* OpenOutput(const std::string& File) {
  if (File == "-") return stdout;
  // Binary mode keeps Windows from changing line-feed bytes inside pixel data.
  FILE* F = std::fopen(OutputPath(File).c_str(), "wb");
  if (!F) FailWrite(File, std::strerror(errno));
  return F;
}

// Buffered bytes may reach the disk only at the flush or close, so that result counts as much as
// the write's. The file is closed before Written is looked at, so a failed write does not leave it
// open. Standard output is only flushed, because later frames and the figures still need it.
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
    // With 600 rows, target row 0 reads source row 599 and target row 599 reads source row 0.
    const uint32_t* Source = Frame.data() + size_t(Height - 1 - Y) * Width;
    uint8_t* Target = Rgb.data() + size_t(Y) * Width * 3;
    for (int32_t X = 0; X < Width; ++X) {
      // Each word holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00123456 is
      // written as the bytes 12, 34, 56 in hexadecimal.
      Target[3 * X] = uint8_t(Source[X] >> 16);
      Target[3 * X + 1] = uint8_t(Source[X] >> 8);
      Target[3 * X + 2] = uint8_t(Source[X]);
    }
  }
  // libpng's simplified interface expects a zeroed structure with the version set before any other
  // use.
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = uint32_t(Width);
  Image.height = uint32_t(Height);
  Image.format = PNG_FORMAT_RGB;
  FILE* F = OpenOutput(File);
  // The first 0 asks for no conversion to 8 bits, the second lets libpng work out the row length
  // from width and format. That fits Rgb, whose rows follow each other without padding.
  const bool Written = png_image_write_to_stdio(&Image, F, 0, Rgb.data(), 0, nullptr);
  const std::string Reason = Written ? "" : Image.message;
  png_image_free(&Image);
  if (!Written) {
    // FailWrite throws, so the file has to be closed first; standard output is not this function's
    // to close.
    if (F != stdout) std::fclose(F);
    FailWrite(File, Reason);
  }
  CloseOutput(File, F, true);
}

// The picture outputs of one frame: File is a name, "-", or (for --orbit) a pattern.
void WritePictures(TOffscreenWindowSystem& Window, const std::string& Raw, const std::string& Png) {
  // Both formats read the frame the window currently holds, so this must follow PresentFrame. An
  // empty name skips that format.
  if (!Raw.empty()) WriteRaw(Raw, Window.Frame());
  if (!Png.empty()) WritePng(Png, Window.Frame(), Window.Width(), Window.Height());
}

// Figures go to standard output unless a picture goes there.
FILE* FiguresStream(const TOptions& O) { return O.Png == "-" || O.Raw == "-" ? stderr : stdout; }

// ---- the clock the tool sets --------------------------------------------------------------------

uint32_t ToolTick = 0;
uint32_t ToolClock() { return ToolTick; }

// Each tick is computed from the frame number and not by adding steps, so rounding does not build
// up: of 720 frames, frame 1 is at 87 (87.27 cut), frame 360 at 31416 and frame 719 at 62744. The
// product needs 64 bits, as it passes the 32-bit signed range from frame 34179 on. Frames must not
// be 0, which ParseInteger's lower bound of 1 ensures.
uint32_t OrbitTick(int32_t Frame, int32_t Frames) {
  return uint32_t(int64_t(Frame) * OrbitMs / Frames);
}

// ---- one frame, and an orbit of pictures --------------------------------------------------------

TOffscreenWindowSystem* StartDemo() {
  auto Window = std::make_unique<TOffscreenWindowSystem>();
  // Taken before the move below, which leaves Window empty. Application owns the object from then
  // on, so callers must neither delete this pointer nor use it after Finalize.
  TOffscreenWindowSystem* Offscreen = Window.get();
  Application.Initialize(std::move(Window));
  // Installed before StartRenderer, so that time read during start-up would come from ToolTick as
  // well.
  SetTickSource(ToolClock);
  // FormCreate as in the window program; the frame loop itself is not started.
  StartRenderer();
  Offscreen->CreateWindow(FrameWidth, FrameHeight, StartCaption, clBtnFace);
  return Offscreen;
}

void RenderTick(TOffscreenWindowSystem& Window, const TOptions& O) {
  // A negative tick wraps to the unsigned value with the same bits: -1 becomes 4294967295.
  ToolTick = uint32_t(O.Tick);
  RenderFrame();
  PresentFrame(&Window);
  WritePictures(Window, O.Raw, O.Png);
  std::fprintf(FiguresStream(O), "xcount=%d\n", PixelCount);
}

// Frame's output: the name the pattern gives, or Target itself ("-", or "" for none).
std::string OrbitFileName(const std::string& Target, const std::optional<TFramePattern>& Pattern,
                          int32_t Frame) {
  return Pattern ? FrameFileName(*Pattern, Frame) : Target;
}

// Uses the same ticks, the same order and the same hashing as BenchFrames, so pixels_total and
// frames_hash can be compared with those of a benchmark of equally many frames.
void RenderOrbit(TOffscreenWindowSystem& Window, const TOptions& O) {
  uint64_t Hash = FramesHashStart;
  // A 32-bit sum would overflow at the largest frame count, 10000000, with an average of just 215
  // pixels per frame.
  int64_t Pixels = 0;
  for (int32_t I = 0; I < O.OrbitFrames; ++I) {
    ToolTick = OrbitTick(I, O.OrbitFrames);
    RenderFrame();
    PresentFrame(&Window);
    Pixels += PixelCount;
    // The previous result is fed into the next call, so the final value covers the whole sequence
    // of frames and not just the last one.
    Hash = HashFrame(Hash, Window.Frame().data(), Window.Frame().size() * 4);
    WritePictures(Window, OrbitFileName(O.Raw, O.RawPattern, I),
                  OrbitFileName(O.Png, O.PngPattern, I));
  }
  TFigures Figures;
  AddNumber(Figures, "frames", std::to_string(O.OrbitFrames));
  AddNumber(Figures, "pixels_total", std::to_string(Pixels));
  // Sixteen hexadecimal digits and the terminating zero.
  char HashText[17];
  std::snprintf(HashText, sizeof HashText, "%016llx", static_cast<unsigned long long>(Hash));
  AddText(Figures, "frames_hash", HashText);
  PrintFigures(FiguresStream(O), Figures);
}

// ---- the benchmark ------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
// Measures real time on the steady clock, which does not jump when the system time is set; it has
// nothing to do with the tick the demo sees.
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Takes a copy, so sorting leaves the caller's times in frame order. An even count averages the
// two middle values: 3, 1, 2, 10 gives 2.5. Values must not be empty; the lower bound of 1 on
// --frames and --repeat sees to that.
double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

// Progress lines are for a person watching, not for a file or a pipe.
bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// On a terminal, one line on stderr that counts the frames of every pass, rewritten in place.
class TProgress {
 public:
  TProgress() : FShown(StderrIsTerminal()) {}
  void Frame(const std::string& Pass, int32_t Done, int32_t Frames) {
    // Writing on each 20th frame keeps the output small, and the test for the last frame makes the
    // count end at its full value. The trailing spaces cover what a slightly longer line left
    // behind, as when 720 is followed by 20.
    if (FShown && (Done % 20 == 0 || Done == Frames))
      std::fprintf(stderr, "\r%s: frame %d of %d   ", Pass.c_str(), Done, Frames);
  }
  // Moves off the line being rewritten, so call it before printing anything else, an error message
  // included.
  void Finish() {
    if (FShown) std::fprintf(stderr, "\n");
  }

 private:
  bool FShown;
};

// The results of one timed orbit. Both lists hold one entry per frame in frame order, FrameMs for
// rendering plus presenting and RenderMs for rendering alone. Hash starts from the same value in
// each run, which lets Bench compare runs.
struct TRun {
  std::vector<double> FrameMs, RenderMs;
  double Fps = 0;
  int64_t Pixels = 0;
  uint64_t Hash = FramesHashStart;
};

// The orbit as the window program draws it: every frame rendered and presented.
TRun BenchFrames(TOffscreenWindowSystem& Window, int32_t Frames, const std::string& Pass,
                 TProgress& Progress) {
  TRun Run;
  double Total = 0;
  for (int32_t I = 0; I < Frames; ++I) {
    ToolTick = OrbitTick(I, Frames);
    // Only rendering and presenting lie between the clock readings; setting the tick comes before,
    // and summing, hashing and progress output come after, so they do not count towards the frame
    // time.
    const Clock::time_point Start = Clock::now();
    RenderFrame();
    Run.RenderMs.push_back(Ms(Clock::now() - Start));
    PresentFrame(&Window);
    Run.FrameMs.push_back(Ms(Clock::now() - Start));
    Total += Run.FrameMs.back();
    Run.Pixels += PixelCount;
    Run.Hash = HashFrame(Run.Hash, Window.Frame().data(), Window.Frame().size() * 4);
    Progress.Frame(Pass, I + 1, Frames);
  }
  // Based on the summed frame times, not on the time the loop took: 720 frames adding up to 3600
  // ms give 200 fps.
  Run.Fps = Frames * 1000.0 / Total;
  return Run;
}

// The order must match StageNames and the sequence of calls in BenchStages. Stages comes last and
// so gives their number; a new stage goes before it.
enum { StageSetUp, StageClear, StageEdges, StageSpans, StagePresent, Stages };
const char* const StageNames[Stages] = {"setup_ms", "clear_ms", "edges_ms", "spans_ms",
                                        "present_ms"};

// The orbit again, one stage at a time, each stage a pass of its own over the rows: where the
// time of a frame goes. The stages together take longer than the frame, which passes over the
// rows once for the three middle ones.
std::vector<std::vector<double>> BenchStages(TOffscreenWindowSystem& Window, int32_t Frames,
                                             TProgress& Progress) {
  std::vector<std::vector<double>> StageMs(Stages);
  for (int32_t I = 0; I < Frames; ++I) {
    ToolTick = OrbitTick(I, Frames);
    // One more reading than there are stages: each reading ends one stage and starts the next, so
    // stage S lasts from T[S] to T[S + 1] and no time falls between them.
    Clock::time_point T[Stages + 1];
    T[0] = Clock::now();
    SetUpView();
    T[1] = Clock::now();
    ClearBackBuffer();
    T[2] = Clock::now();
    DrawPolygons();
    T[3] = Clock::now();
    FillSpans();
    T[4] = Clock::now();
    PresentFrame(&Window);
    T[5] = Clock::now();
    for (int S = 0; S < Stages; ++S) StageMs[S].push_back(Ms(T[S + 1] - T[S]));
    Progress.Frame("stages", I + 1, Frames);
  }
  return StageMs;
}

// Times picks which list of TRun to collect, so one function serves both. Three runs of 720 frames
// give 2160 values, run after run.
std::vector<double> Joined(const std::vector<TRun>& Runs, std::vector<double> TRun::*Times) {
  std::vector<double> All;
  for (const TRun& Run : Runs) All.insert(All.end(), (Run.*Times).begin(), (Run.*Times).end());
  return All;
}

// fps is the median of one value per run, whereas the median times are taken over the frames of
// all runs together. Runs must hold at least one run, because front() is read below.
TFigures BenchFigures(const std::vector<TRun>& Runs,
                      const std::vector<std::vector<double>>& StageMs) {
  TFigures Figures;
  std::vector<double> Fps;
  for (size_t R = 0; R < Runs.size(); ++R) {
    Fps.push_back(Runs[R].Fps);
    AddNumber(Figures, "fps_run" + std::to_string(R + 1), Fixed(Runs[R].Fps, 1));
  }
  AddNumber(Figures, "fps", Fixed(Median(Fps), 1));
  const std::vector<double> FrameMs = Joined(Runs, &TRun::FrameMs);
  AddNumber(Figures, "frame_median_ms", Fixed(Median(FrameMs), 4));
  AddNumber(Figures, "render_median_ms", Fixed(Median(Joined(Runs, &TRun::RenderMs)), 4));
  // The worst frame after the first of each run, which warms the caches.
  double Worst = 0;
  // A run of a single frame has nothing after the first, so its only frame is used; otherwise the
  // worst time would come out as 0.
  for (const TRun& Run : Runs)
    for (size_t I = Run.FrameMs.size() > 1 ? 1 : 0; I < Run.FrameMs.size(); ++I)
      Worst = std::max(Worst, Run.FrameMs[I]);
  AddNumber(Figures, "frame_worst_ms", Fixed(Worst, 4));
  // The first run can speak for the others because Bench stops as soon as a run differs from it in
  // pixels or hash.
  AddNumber(Figures, "pixels_total", std::to_string(Runs.front().Pixels));
  char Hash[17];
  std::snprintf(Hash, sizeof Hash, "%016llx", static_cast<unsigned long long>(Runs.front().Hash));
  // Stored as text because hexadecimal digits are not a valid JSON number without quotes.
  AddText(Figures, "frames_hash", Hash);
  for (int S = 0; S < Stages; ++S) AddNumber(Figures, StageNames[S], Fixed(Median(StageMs[S]), 4));
  return Figures;
}

// ---- the JSON file of a benchmark ---------------------------------------------------------------

std::string JsonString(const std::string& Text) {
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"' || C == '\\') {
      Quoted += '\\';
      Quoted += C;
    } else if (static_cast<unsigned char>(C) < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", static_cast<unsigned char>(C));
      Quoted += Escape;
    } else {
      Quoted += C;
    }
  }
  return Quoted + "\"";
}

std::string JsonObject(const TFigures& Figures) {
  std::string Text = "{";
  for (size_t I = 0; I < Figures.size(); ++I) {
    const TFigure& F = Figures[I];
    // The separator goes before each entry except the first, so no comma is left at the end, which
    // JSON would not allow.
    Text += (I ? ", " : "") + JsonString(F.Name) + ": " + (F.Number ? F.Text : JsonString(F.Text));
  }
  return Text + "}";
}

std::string JsonArray(const std::vector<double>& Values, int Decimals) {
  std::string Text = "[";
  for (size_t I = 0; I < Values.size(); ++I) Text += (I ? ", " : "") + Fixed(Values[I], Decimals);
  return Text + "]";
}

void WriteJson(const std::string& File, const TFigures& Run, const TFigures& Figures,
               const std::vector<TRun>& Runs, const std::vector<std::vector<double>>& StageMs,
               int32_t Frames) {
  std::vector<double> Ticks;
  // Computed again with the same Frames as the runs, so entry i here belongs to entry i of
  // frame_ms, render_ms and each stage list. A double holds these whole numbers exactly.
  for (int32_t I = 0; I < Frames; ++I) Ticks.push_back(OrbitTick(I, Frames));
  std::string Text = "{\n  \"run\": " + JsonObject(Run) +
                     ",\n  \"figures\": " + JsonObject(Figures) +
                     ",\n  \"ticks\": " + JsonArray(Ticks, 0) + ",\n  \"runs\": [";
  for (size_t R = 0; R < Runs.size(); ++R) {
    Text += std::string(R ? "," : "") + "\n    {\"fps\": " + Fixed(Runs[R].Fps, 1) +
            ", \"frame_ms\": " + JsonArray(Runs[R].FrameMs, 4) +
            ", \"render_ms\": " + JsonArray(Runs[R].RenderMs, 4) + "}";
  }
  Text += "\n  ],\n  \"stages\": {";
  for (int S = 0; S < Stages; ++S)
    Text += std::string(S ? "," : "") + "\n    " + JsonString(StageNames[S]) + ": " +
            JsonArray(StageMs[S], 4);
  Text += "\n  }\n}\n";
  // The text is complete before the file is opened, so an existing file is not emptied until there
  // is something to replace it with.
  FILE* F = OpenOutput(File);
  CloseOutput(File, F, std::fwrite(Text.data(), 1, Text.size(), F) == Text.size());
}

void Bench(TOffscreenWindowSystem& Window, const TOptions& O) {
  const TFigures Run = DescribeRun(O);
  PrintFigures(stdout, Run);
  // Standard output is often buffered when it goes to a file or pipe; the flush lets a reader see
  // the description before the long runs begin.
  std::fflush(stdout);
  TProgress Progress;
  std::vector<TRun> Runs;
  for (int32_t R = 1; R <= O.Repeat; ++R) {
    const std::string Pass =
        O.Repeat > 1 ? "run " + std::to_string(R) + " of " + std::to_string(O.Repeat) : "run";
    Runs.push_back(BenchFrames(Window, O.Frames, Pass, Progress));
    // Each run is compared with the first as soon as it ends, so a mismatch stops the benchmark
    // before figures are printed. The first run is compared with itself and passes.
    if (Runs.back().Hash != Runs.front().Hash || Runs.back().Pixels != Runs.front().Pixels) {
      Progress.Finish();
      throw std::runtime_error("run " + std::to_string(R) +
                               " rendered other frames than run 1: the renderer is not "
                               "deterministic");
    }
  }
  // Kept out of the timed runs, so the extra clock readings and separate passes do not affect fps.
  const std::vector<std::vector<double>> StageMs = BenchStages(Window, O.Frames, Progress);
  Progress.Finish();
  const TFigures Figures = BenchFigures(Runs, StageMs);
  PrintFigures(stdout, Figures);
  // Comes after printing, so a JSON file that cannot be written does not cost the user the
  // figures.
  if (!O.Json.empty()) WriteJson(O.Json, Run, Figures, Runs, StageMs, O.Frames);
}

// ---- the program --------------------------------------------------------------------------------

// Every line of a runtime error carries the program's name, as the usage errors do.
void ReportError(const std::exception& Error) {
  std::fprintf(stderr, "%s: %s\n", ProgramName, Error.what());
  // The cast gives null for other exception types, which then get just the one line above.
  if (const auto* Platform = dynamic_cast<const Exception*>(&Error);
      Platform && !Platform->Detail.empty())
    std::fprintf(stderr, "%s: %s\n", ProgramName, Platform->Detail.c_str());
}

// Searches the raw arguments before ParseOptions sees them, so --help works even beside options
// that would be refused. It matches whole arguments wherever they stand, including in the place of
// another option's value. Short may be null when there is no short form.
bool HasOption(int Argc, char** Argv, const char* Short, const char* Long) {
  for (int I = 1; I < Argc; ++I)
    if (std::strcmp(Argv[I], Long) == 0 || (Short && std::strcmp(Argv[I], Short) == 0)) return true;
  return false;
}

// The textures are read from the current directory, as the demo reads them; --dir changes it
// after noting where output files go.
void EnterTextureDirectory(const TOptions& Options) {
  std::error_code Error;
  StartDirectory = std::filesystem::current_path(Error);  // empty if gone: names stay as given
  if (Options.Dir.empty()) return;
  // Must come after StartDirectory is noted and before StartDemo. A directory that cannot be
  // entered counts as a usage error, so it ends with status 2.
  std::filesystem::current_path(Options.Dir, Error);
  if (Error) throw TUsageError("cannot change to \"" + Options.Dir + "\": " + Error.message());
}

void Run(const TOptions& Options) {
  // Applied before StartDemo, so start-up already runs with them. Without the options neither
  // function is called.
  if (Options.Threads > 0) SetRenderThreads(Options.Threads);
  if (Options.Walk) SetColumnWalk(*Options.Walk);
  TOffscreenWindowSystem* Window = StartDemo();
  switch (Options.Mode) {
    case TMode::Bench: Bench(*Window, Options); break;
    case TMode::Orbit: RenderOrbit(*Window, Options); break;
    // This is TMode::Tick; None does not get here, because CheckCombination has refused it.
    default: RenderTick(*Window, Options); break;
  }
}

}  // namespace

int main(int Argc, char** Argv) {
#ifdef _WIN32
  // Standard output carries PNG and raw bytes, and lines that scripts read: no CR added.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // Checked before anything else, so --help wins when --version is given too, and neither needs
  // textures or a renderer.
  if (HasOption(Argc, Argv, "-h", "--help")) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (HasOption(Argc, Argv, nullptr, "--version")) {
    std::printf("%s\n", VersionLine().c_str());
    return 0;
  }
  TOptions Options;
  try {
    Options = ParseOptions(Argc, Argv);
    EnterTextureDirectory(Options);
  } catch (const TUsageError& E) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", ProgramName, E.what(), ProgramName);
    return 2;
  }
  int Status = 0;
  try {
    Run(Options);
  } catch (const std::exception& E) {
    ReportError(E);
    Status = 1;
  }
  // Reached after success and failure alike, even when StartDemo threw halfway, so both calls have
  // to cope with a start-up that did not finish. The renderer is released first, while Application
  // still holds the window.
  ReleaseRenderer();
  Application.Finalize();
  return Status;
}
