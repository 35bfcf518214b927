// orvane-render: the demo without a window. Renders one frame of the orbit to a file, or times a
// whole orbit, through the same start-up and frame stages as the window program.
#include <png.h>
#ifdef _WIN32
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
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frame.h"
#include "platform/clock.h"
#include "renderer/backbuffer.h"
#include "threads/bands.h"
#include "renderer/column_walk.h"
#include "renderer/spans.h"

namespace {

constexpr int32_t OrbitMs = 62832;  // one turn of the camera: 2 pi x 10 s

const char* const Usage =
    "usage: orvane-render [--dir DIR] --tick T [--png FILE] [--raw FILE]\n"
    "       orvane-render [--dir DIR] --bench [--frames N] [--threads N] [--walk W]\n"
    "\n"
    "Renders the demo without a window, from wall.jpg and height.jpg in the current directory.\n"
    "\n"
    "  --tick T      render the frame the demo renders at clock tick T (milliseconds, a signed\n"
    "                32-bit number) and print its pixel count as xcount=N\n"
    "  --png FILE    write that frame as an RGB PNG, top row first, as the window shows it\n"
    "  --raw FILE    write colour plane 0 as the blit takes it: 800 x 600 32-bit little-endian\n"
    "                words (blue, green, red, 0), bottom row first, 1920000 bytes\n"
    "  --bench       render N frames spread evenly over one orbit of the camera (tick\n"
    "                i * 62832 / N) as the window program renders and presents them, and print\n"
    "                name=value lines: fps, frame times, the pixel count summed over the run,\n"
    "                frames_hash (a hash of every presented frame), then the median time of\n"
    "                each stage over a second run that times the stages one by one\n"
    "  --frames N    frames of --bench (default 720)\n"
    "  --threads N   render with N threads (default: one for each core, at most 8)\n"
    "  --walk W      the column walk of span filling: plain, wide8 (AVX2) or wide16 (AVX-512);\n"
    "                the default is the widest the processor runs\n"
    "  --dir DIR     change to DIR before loading the textures\n"
    "  --help        show this text\n";

struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TOptions {
  std::optional<int32_t> Tick;
  bool Bench = false;
  int32_t Frames = 720;
  int32_t Threads = 0;  // 0: the renderer's default
  std::optional<TColumnWalk> Walk;
  std::string Png, Raw, Dir;
};

int64_t ParseInteger(const std::string& Option, const char* Text, int64_t Low, int64_t High) {
  errno = 0;
  char* End = nullptr;
  const long long Value = std::strtoll(Text, &End, 10);
  if (errno != 0 || End == Text || *End != '\0' || Value < Low || Value > High) {
    throw TUsageError(Option + " takes a whole number from " + std::to_string(Low) + " to " +
                      std::to_string(High) + ", not \"" + Text + "\"");
  }
  return Value;
}

TColumnWalk ParseWalk(const std::string& Name) {
  if (Name == "plain") return TColumnWalk::Plain;
  if (Name == "wide8") return TColumnWalk::Wide8;
  if (Name == "wide16") return TColumnWalk::Wide16;
  throw TUsageError("--walk takes plain, wide8 or wide16, not \"" + Name + "\"");
}

const char* WalkName(TColumnWalk Walk) {
  return Walk == TColumnWalk::Wide16 ? "wide16" : Walk == TColumnWalk::Wide8 ? "wide8" : "plain";
}

TOptions ParseOptions(int Argc, char** Argv) {
  TOptions O;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    auto Value = [&]() -> const char* {
      if (I + 1 >= Argc) throw TUsageError(Arg + " needs a value");
      return Argv[++I];
    };
    if (Arg == "--tick") O.Tick = int32_t(ParseInteger(Arg, Value(), INT32_MIN, INT32_MAX));
    else if (Arg == "--png") O.Png = Value();
    else if (Arg == "--raw") O.Raw = Value();
    else if (Arg == "--bench") O.Bench = true;
    else if (Arg == "--frames") O.Frames = int32_t(ParseInteger(Arg, Value(), 1, 10000000));
    else if (Arg == "--dir") O.Dir = Value();
    else if (Arg == "--walk") O.Walk = ParseWalk(Value());
    else if (Arg == "--threads") O.Threads = int32_t(ParseInteger(Arg, Value(), 1, MaxRenderThreads));
    else throw TUsageError("unknown option " + Arg);
  }
  if (O.Tick.has_value() == O.Bench) throw TUsageError("give exactly one of --tick and --bench");
  if (O.Bench && (!O.Png.empty() || !O.Raw.empty()))
    throw TUsageError("--png and --raw go with --tick");
  return O;
}

// ---- the clock the tool sets --------------------------------------------------------------------

uint32_t ToolTick = 0;
uint32_t ToolClock() { return ToolTick; }

// ---- output files -------------------------------------------------------------------------------

[[noreturn]] void FailWrite(const std::string& File) {
  throw std::runtime_error("Cannot write file \"" + File + "\". " + std::strerror(errno));
}

void WriteRaw(const std::string& File, const std::vector<uint32_t>& Frame) {
  FILE* F = std::fopen(File.c_str(), "wb");
  if (!F) FailWrite(File);
  // Words are written as they lie in memory: little-endian on every machine the demo runs on.
  const size_t Written = std::fwrite(Frame.data(), 4, Frame.size(), F);
  if (std::fclose(F) != 0 || Written != Frame.size()) FailWrite(File);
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
  if (!png_image_write_to_file(&Image, File.c_str(), 0, Rgb.data(), 0, nullptr)) {
    const std::string Reason = Image.message;
    png_image_free(&Image);
    throw std::runtime_error("Cannot write file \"" + File + "\". " + Reason);
  }
}

// ---- the two modes ------------------------------------------------------------------------------

TOffscreenWindowSystem* StartDemo() {
  auto Window = std::make_unique<TOffscreenWindowSystem>();
  TOffscreenWindowSystem* Offscreen = Window.get();
  Application.Initialize(std::move(Window));
  SetTickSource(ToolClock);
  // FormCreate as in the window program; the frame loop itself is not started.
  StartRenderer();
  Offscreen->CreateWindow(FrameWidth, FrameHeight, StartCaption, clBtnFace);
  return Offscreen;
}

void RenderTick(TOffscreenWindowSystem& Window, const TOptions& O) {
  ToolTick = uint32_t(*O.Tick);
  RenderFrame();
  PresentFrame(&Window);
  if (!O.Raw.empty()) WriteRaw(O.Raw, Window.Frame());
  if (!O.Png.empty()) WritePng(O.Png, Window.Frame(), Window.Width(), Window.Height());
  std::printf("xcount=%d\n", PixelCount);
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

uint32_t OrbitTick(int32_t Frame, int32_t Frames) { return uint32_t(int64_t(Frame) * OrbitMs / Frames); }

// Progress lines are for a person watching, not for a file or a pipe.
bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// The orbit as the window program draws it: every frame rendered and presented.
void BenchFrames(TOffscreenWindowSystem& Window, const TOptions& O) {
  const bool Progress = StderrIsTerminal();
  std::vector<double> FrameMs, RenderMs;
  uint64_t Hash = FramesHashStart;
  int64_t Pixels = 0;
  for (int32_t I = 0; I < O.Frames; ++I) {
    ToolTick = OrbitTick(I, O.Frames);
    const Clock::time_point Start = Clock::now();
    RenderFrame();
    RenderMs.push_back(Ms(Clock::now() - Start));
    PresentFrame(&Window);
    FrameMs.push_back(Ms(Clock::now() - Start));
    Pixels += PixelCount;
    Hash = HashFrame(Hash, Window.Frame().data(), Window.Frame().size() * 4);
    if (Progress && (I % 20 == 19 || I + 1 == O.Frames))
      std::fprintf(stderr, "\rframe %d of %d", I + 1, O.Frames);
  }
  if (Progress) std::fprintf(stderr, "\n");

  double Total = 0;
  for (double F : FrameMs) Total += F;
  const double Worst = *std::max_element(FrameMs.begin() + (O.Frames > 1 ? 1 : 0), FrameMs.end());
  std::printf("frames=%d\n", O.Frames);
  std::printf("threads=%d\n", RenderThreads());
  std::printf("walk=%s\n", WalkName(CurrentColumnWalk()));
  std::printf("fps=%.1f\n", O.Frames * 1000.0 / Total);
  std::printf("frame_median_ms=%.4f\n", Median(FrameMs));
  std::printf("render_median_ms=%.4f\n", Median(RenderMs));
  std::printf("frame_worst_ms=%.4f\n", Worst);  // after the first, which warms the caches
  std::printf("pixels_total=%lld\n", static_cast<long long>(Pixels));
  std::printf("frames_hash=%016llx\n", static_cast<unsigned long long>(Hash));
}

// The orbit again, one stage at a time, each stage a pass of its own over the rows: where the
// time of a frame goes. The stages together take longer than the frame, which passes over the
// rows once for the three middle ones.
void BenchStages(TOffscreenWindowSystem& Window, const TOptions& O) {
  enum { SetUp, Clear, Edges, Spans, Present, Stages };
  const char* const Names[Stages] = {"setup_ms", "clear_ms", "edges_ms", "spans_ms", "present_ms"};
  std::vector<double> StageMs[Stages];
  for (int32_t I = 0; I < O.Frames; ++I) {
    ToolTick = OrbitTick(I, O.Frames);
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
  }
  for (int S = 0; S < Stages; ++S) std::printf("%s=%.4f\n", Names[S], Median(StageMs[S]));
}

void Bench(TOffscreenWindowSystem& Window, const TOptions& O) {
  BenchFrames(Window, O);
  BenchStages(Window, O);
}

}  // namespace

int main(int Argc, char** Argv) {
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--help") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
  }
  TOptions Options;
  try {
    Options = ParseOptions(Argc, Argv);
  } catch (const TUsageError& E) {
    std::fprintf(stderr, "orvane-render: %s\n%s", E.what(), Usage);
    return 2;
  }
  try {
    if (!Options.Dir.empty()) {
      std::error_code Error;
      std::filesystem::current_path(Options.Dir, Error);
      if (Error) {
        std::fprintf(stderr, "orvane-render: cannot change to \"%s\": %s\n", Options.Dir.c_str(),
                     Error.message().c_str());
        return 2;
      }
    }
    if (Options.Threads > 0) SetRenderThreads(Options.Threads);
    if (Options.Walk) SetColumnWalk(*Options.Walk);
    TOffscreenWindowSystem* Window = StartDemo();
    if (Options.Bench) Bench(*Window, Options);
    else RenderTick(*Window, Options);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    ReleaseRenderer();
    Application.Finalize();
    return 1;
  }
  ReleaseRenderer();
  Application.Finalize();
  return 0;
}
