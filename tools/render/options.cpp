/*
 * Turns the arguments into one checked TOptions, or a TUsageError that names what is wrong.
 * ParseOptions walks the arguments once, filling fields through the parsers for integers and
 * walks, and CheckCombination then judges the options together, since their order on the command
 * line is free. Patterns for orbit file names are split there into text and one conversion, which
 * FrameFileName later joins again for each frame without checking anything.
 */
#include "tools/render/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

#include "threads/bands.h"

// Printed with fputs, not as a format, so the percent signs in it are not doubled.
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
    "                SIMD128), wide8 (AVX2) or wide16 (AVX-512); every walk renders the\n"
    "                same frames, and one the processor lacks gives the next narrower.\n"
    "                Default: wide16 with AVX-512, wide8 with AVX2, plain on other x86-64\n"
    "                processors (SSE4.1's wide4 is no faster there), wide4 on ARM64 and\n"
    "                in WebAssembly\n"
    "  --dir DIR     read the textures from DIR; output files are still written relative to\n"
    "                the directory orvane-render was started in\n"
    "  -h, --help    show this text\n"
    "  --version     show the version and the commit it was built from\n";

namespace {

// The column walks, narrowest first, by the names --walk takes and the bench prints
// (ColumnWalkName).
constexpr TColumnWalk Walks[] = {TColumnWalk::Plain, TColumnWalk::Lanes4, TColumnWalk::Lanes8,
                                 TColumnWalk::Lanes16};

// "plain, wide4, wide8 or wide16"
std::string WalkChoices() {
  std::string Text;
  for (size_t I = 0; I < std::size(Walks); ++I) {
    // The separator goes before a name: " or " before the last one, a comma before the others,
    // none before the first.
    if (I > 0) Text += I + 1 == std::size(Walks) ? " or " : ", ";
    Text += ColumnWalkName(Walks[I]);
  }
  return Text;
}

TColumnWalk ParseWalk(const std::string& Name) {
  for (TColumnWalk Walk : Walks)
    if (Name == ColumnWalkName(Walk)) return Walk;
  throw TUsageError("--walk takes " + WalkChoices() + ", not \"" + Name + "\"");
}

// Accepts Text only if the whole of it is one decimal number from Low to High, both included.
// Callers narrow the result to int32_t, so High must not exceed what that type holds.
int64_t ParseInteger(const std::string& Option, const std::string& Text, int64_t Low,
                     int64_t High) {
  // strtoll sets errno when the number overflows but never clears it, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  char* End = nullptr;
  const long long Value = std::strtoll(Text.c_str(), &End, 10);
  // End still at the start means no digits were found, and End short of the terminator means text
  // follows them, as in "12x".
  if (errno != 0 || End == Text.c_str() || *End != '\0' || Value < Low || Value > High) {
    throw TUsageError(Option + " takes a whole number from " + std::to_string(Low) + " to " +
                      std::to_string(High) + ", not \"" + Text + "\"");
  }
  return Value;
}

// None doubles as "not yet chosen", so giving the same mode twice is refused as well.
void SetMode(TOptions& O, TMode Mode) {
  if (O.Mode != TMode::None) throw TUsageError("give only one of --tick, --orbit and --bench");
  O.Mode = Mode;
}

// Returns the index after at most Most digits from At, or At itself when there are none. A digit
// beyond Most stays unread and makes the caller refuse the pattern, as the 3 in %123d does.
size_t SkipDigits(const std::string& Text, size_t At, size_t Most) {
  size_t End = At;
  while (End < Text.size() && End - At < Most && Text[End] >= '0' && Text[End] <= '9') ++End;
  return End;
}

// Splits a pattern around its one conversion. For example "f%%_%04u.png" gives Before "f%_",
// Conversion "%04d" and After ".png", so frame 7 is named "f%_0007.png".
TFramePattern ParseFramePattern(const std::string& Option, const std::string& Pattern) {
  // Returns the error instead of throwing it, so that each throw stands visibly where parsing
  // ends.
  const auto Refuse = [&](const std::string& Why) -> TUsageError {
    return TUsageError(Option + " pattern \"" + Pattern + "\" " + Why);
  };
  TFramePattern Parsed;
  bool Found = false;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    // Chosen anew for each character: plain text goes to Before until the conversion is found,
    // then to After.
    std::string& Text = Found ? Parsed.After : Parsed.Before;
    if (Pattern[I] != '%') {
      Text += Pattern[I];
      continue;
    }
    // Tested before the check for a second conversion, so "%%" may stand on either side of the
    // real one.
    if (I + 1 < Pattern.size() && Pattern[I + 1] == '%') {
      Text += '%';
      ++I;
      continue;
    }
    if (Found) throw Refuse("has more than one % conversion");
    size_t End = I + 1;
    // Flags come first, so the 0 of %04d is taken here and does not count towards the two digits
    // of the width.
    while (End < Pattern.size() &&
           std::string_view("0-+ ").find(Pattern[End]) != std::string_view::npos)
      ++End;
    End = SkipDigits(Pattern, End, 2);
    if (End < Pattern.size() && Pattern[End] == '.') End = SkipDigits(Pattern, End + 1, 2);
    if (End >= Pattern.size() ||
        std::string_view("diu").find(Pattern[End]) == std::string_view::npos)
      throw Refuse("may hold only an integer conversion such as %04d (and %% for a %)");
    // The frame number is never negative: %u prints it as %d does, with an int argument.
    Parsed.Conversion = Pattern.substr(I, End - I) + 'd';
    Found = true;
    // Rests on the conversion letter; the loop's own step moves past it.
    I = End;
  }
  if (!Found) throw Refuse("needs a conversion such as %04d for the frame number");
  return Parsed;
}

// Splits "--name=value" into the name and its value.
std::pair<std::string, std::optional<std::string>> SplitOption(const std::string& Arg) {
  // Only the first '=' splits, so --png=a=b.png names the file "a=b.png".
  const size_t Equals = Arg.find('=');
  if (Arg.rfind("--", 0) != 0 || Equals == std::string::npos) return {Arg, std::nullopt};
  return {Arg.substr(0, Equals), Arg.substr(Equals + 1)};
}

void CheckCombination(TOptions& O) {
  if (O.Mode == TMode::None) throw TUsageError("give one of --tick, --orbit and --bench");
  const bool Pictures = !O.Png.empty() || !O.Raw.empty();
  if (O.Mode == TMode::Bench && Pictures)
    throw TUsageError("--png and --raw go with --tick or --orbit");
  // FramesGiven tells an explicit --frames 720 from the default of the same value.
  if (O.Mode != TMode::Bench && (O.FramesGiven || O.Repeat != 1 || !O.Json.empty()))
    throw TUsageError("--frames, --repeat and --json go with --bench");
  if (O.Mode == TMode::Orbit && !Pictures) throw TUsageError("--orbit needs --png or --raw");
  if (O.Png == "-" && O.Raw == "-")
    throw TUsageError("only one of --png and --raw can go to standard output");
  if (O.Json == "-") throw TUsageError("--json writes a file, not standard output");
  // Only orbit names are patterns; with --tick a percent sign in a name is kept as it is. "-" gets
  // no pattern, which leaves the plain name to be used for every frame.
  if (O.Mode == TMode::Orbit) {
    if (!O.Png.empty() && O.Png != "-") O.PngPattern = ParseFramePattern("--png", O.Png);
    if (!O.Raw.empty() && O.Raw != "-") O.RawPattern = ParseFramePattern("--raw", O.Raw);
  }
}

bool HasArgument(const std::vector<std::string>& Args,
                 std::initializer_list<std::string_view> Names) {
  for (const std::string& Arg : Args)
    for (const std::string_view Name : Names)
      if (Arg == Name) return true;
  return false;
}

}  // namespace

TOptions ParseOptions(const std::vector<std::string>& Args) {
  TOptions O;
  // Looked for before anything is parsed, so help and version are given even when other arguments
  // are wrong.
  if (HasArgument(Args, {"-h", "--help"})) {
    O.Mode = TMode::Help;
    return O;
  }
  if (HasArgument(Args, {"--version"})) {
    O.Mode = TMode::Version;
    return O;
  }
  for (size_t I = 0; I < Args.size(); ++I) {
    const auto [Name, Attached] = SplitOption(Args[I]);
    bool Used = false;
    auto Value = [&, Name = Name, Attached = Attached]() -> std::string {
      Used = true;
      // The next argument is taken whatever it starts with, which lets "--tick -5" and "--png -"
      // work.
      const std::string Text = Attached ? *Attached : I + 1 < Args.size() ? Args[++I] : "";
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
      // The lower bound of 1 here and for --repeat matters to the bench, which reads its first run
      // and takes medians that need at least one value.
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
    // Catches a value attached to an option that never asked for one, such as --bench=5.
    if (Attached && !Used) throw TUsageError(Name + " takes no value");
  }
  CheckCombination(O);
  return O;
}

std::string FrameFileName(const TFramePattern& Pattern, int32_t Frame) {
  // Width and precision have at most two digits each, so the number takes at most 100 characters,
  // a sign and 99 digits, and always fits. This holds only for conversions that ParseFramePattern
  // has passed.
  char Number[256];
  std::snprintf(Number, sizeof Number, Pattern.Conversion.c_str(), int(Frame));
  return Pattern.Before + Number + Pattern.After;
}
