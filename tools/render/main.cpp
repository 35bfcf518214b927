// orvane-render: the demo without a window. Renders frames of the orbit to files, or times a
// whole orbit, through the same start-up and frame stages as the window program.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/frame.h"
#include "app/headless.h"
#include "platform/errors.h"
#include "renderer/spans.h"
#include "threads/bands.h"
#include "tools/render/bench.h"
#include "tools/render/files.h"
#include "tools/render/options.h"
#include "tools/render/report.h"

namespace {

constexpr const char* ProgramName = "orvane-render";

// Figures go to standard output unless a picture goes there.
FILE* FiguresStream(const TOptions& O) { return O.Png == "-" || O.Raw == "-" ? stderr : stdout; }

// The picture outputs of one frame: each a name, "-", or "" for none.
void WritePictures(const THeadlessDemo& Demo, const std::string& Raw, const std::string& Png) {
  if (!Raw.empty()) WriteRaw(Raw, Demo.Frame());
  if (!Png.empty()) WritePng(Png, Demo.Frame(), FrameWidth, FrameHeight);
}

void RenderTick(THeadlessDemo& Demo, const TOptions& O) {
  Demo.Render(uint32_t(O.Tick));
  Demo.Present();
  WritePictures(Demo, O.Raw, O.Png);
  std::fprintf(FiguresStream(O), "xcount=%d\n", PixelCount);
}

// Frame's output: the name the pattern gives, or Target itself ("-", or "" for none).
std::string OrbitFileName(const std::string& Target, const std::optional<TFramePattern>& Pattern,
                          int32_t Frame) {
  return Pattern ? FrameFileName(*Pattern, Frame) : Target;
}

void RenderOrbit(THeadlessDemo& Demo, const TOptions& O) {
  TFramesTally Tally;
  for (int32_t I = 0; I < O.OrbitFrames; ++I) {
    Demo.Render(OrbitTick(I, O.OrbitFrames));
    Demo.Present();
    Tally.Add(Demo);
    WritePictures(Demo, OrbitFileName(O.Raw, O.RawPattern, I),
                  OrbitFileName(O.Png, O.PngPattern, I));
  }
  PrintFigures(FiguresStream(O), OrbitFigures(Tally));
}

void Bench(THeadlessDemo& Demo, const TOptions& O) {
  const TFigures Run = DescribeRun(O.Frames, O.Repeat);
  PrintFigures(stdout, Run);
  std::fflush(stdout);
  const TBenchResult Result = RunBench(Demo, O.Frames, O.Repeat);
  const TFigures Figures = BenchFigures(Result);
  PrintFigures(stdout, Figures);
  if (!O.Json.empty()) WriteBenchJson(O.Json, Run, Figures, Result);
}

// Every line of a runtime error carries the program's name, as the usage errors do.
void ReportError(const std::exception& Error) {
  std::fprintf(stderr, "%s: %s\n", ProgramName, Error.what());
  if (const auto* Platform = dynamic_cast<const Exception*>(&Error);
      Platform && !Platform->Detail.empty())
    std::fprintf(stderr, "%s: %s\n", ProgramName, Platform->Detail.c_str());
}

// The textures are read from the current directory, as the demo reads them; --dir changes it
// after noting where output files go.
void EnterTextureDirectory(const TOptions& Options) {
  NoteStartDirectory();
  if (Options.Dir.empty()) return;
  std::error_code Error;
  std::filesystem::current_path(Options.Dir, Error);
  if (Error) throw TUsageError("cannot change to \"" + Options.Dir + "\": " + Error.message());
}

void Run(const TOptions& Options) {
  if (Options.Threads > 0) SetRenderThreads(Options.Threads);
  if (Options.Walk) SetColumnWalk(*Options.Walk);
  THeadlessDemo Demo;
  switch (Options.Mode) {
    case TMode::Bench: Bench(Demo, Options); break;
    case TMode::Orbit: RenderOrbit(Demo, Options); break;
    default: RenderTick(Demo, Options); break;
  }
}

}  // namespace

int main(int Argc, char** Argv) {
#ifdef _WIN32
  // Standard output carries PNG and raw bytes, and lines that scripts read: no CR added.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  TOptions Options;
  try {
    Options = ParseOptions(std::vector<std::string>(Argv + 1, Argv + Argc));
    if (Options.Mode == TMode::Help) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (Options.Mode == TMode::Version) {
      std::printf("%s\n", VersionLine().c_str());
      return 0;
    }
    EnterTextureDirectory(Options);
  } catch (const TUsageError& E) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", ProgramName, E.what(), ProgramName);
    return 2;
  }
  try {
    Run(Options);
  } catch (const std::exception& E) {
    ReportError(E);
    return 1;
  }
  return 0;
}
