#include "tools/render/report.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "orvane_version.h"
#include "renderer/column_walk.h"
#include "renderer/wide_float.h"
#include "threads/bands.h"
#include "tools/render/files.h"
#include "tools/render/options.h"

namespace {

std::string Fixed(double Value, int Decimals) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  return Text;
}

// The number its line shows, so that the JSON file and the lines agree to the last digit.
double Shown(double Value, int Decimals) {
  return std::strtod(Fixed(Value, Decimals).c_str(), nullptr);
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

// The nearest-rank percentile: the least value that Percent percent of Values do not exceed.
double Percentile(std::vector<double> Values, int Percent) {
  std::sort(Values.begin(), Values.end());
  const size_t Rank = (Values.size() * size_t(Percent) + 99) / 100;
  return Values[std::max<size_t>(Rank, 1) - 1];
}

std::string CompilerName() {
#if defined(__clang__)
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
  std::ifstream Info("/proc/cpuinfo");
  std::string Line;
  while (std::getline(Info, Line)) {
    if (Line.rfind("model name", 0) != 0) continue;
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) break;
    const size_t Start = Line.find_first_not_of(" \t", Colon + 1);
    return Start == std::string::npos ? "unknown" : Line.substr(Start);
  }
  return "unknown";
}

std::vector<double> Joined(const std::vector<TRun>& Runs, std::vector<double> TRun::*Times) {
  std::vector<double> All;
  for (const TRun& Run : Runs) All.insert(All.end(), (Run.*Times).begin(), (Run.*Times).end());
  return All;
}

using TJson = nlohmann::ordered_json;  // fields in the order the lines print them

TJson FiguresJson(const TFigures& Figures) {
  TJson Object = TJson::object();
  for (const TFigure& F : Figures) {
    if (const auto* Text = std::get_if<std::string>(&F.Value))
      Object[F.Name] = *Text;
    else if (const auto* Whole = std::get_if<int64_t>(&F.Value))
      Object[F.Name] = *Whole;
    else
      Object[F.Name] = Shown(std::get<TFixed>(F.Value).Value, std::get<TFixed>(F.Value).Decimals);
  }
  return Object;
}

TJson TimesJson(const std::vector<double>& Ms) {
  TJson Array = TJson::array();
  for (const double Value : Ms) Array.push_back(Shown(Value, 4));
  return Array;
}

}  // namespace

std::string FigureText(const TFigure& Figure) {
  if (const auto* Text = std::get_if<std::string>(&Figure.Value)) return *Text;
  if (const auto* Whole = std::get_if<int64_t>(&Figure.Value)) return std::to_string(*Whole);
  const TFixed& Number = std::get<TFixed>(Figure.Value);
  return Fixed(Number.Value, Number.Decimals);
}

void PrintFigures(FILE* Out, const TFigures& Figures) {
  for (const TFigure& F : Figures)
    std::fprintf(Out, "%s=%s\n", F.Name.c_str(), FigureText(F).c_str());
}

std::string VersionLine() {
  std::string Line = std::string("orvane-render ") + ORVANE_VERSION;
  if (*ORVANE_COMMIT) Line += std::string(" (commit ") + ORVANE_COMMIT + ")";
  return Line;
}

TFigures DescribeRun(int32_t Frames, int32_t Repeat) {
  TFigures Run = {
      {"version", ORVANE_VERSION},
      {"compiler", CompilerName()},
      {"build_type", ORVANE_BUILD_TYPE},
      {"cpu", CpuModelName()},
      {"cores", int64_t(std::thread::hardware_concurrency())},
      {"threads", int64_t(RenderThreads())},
      {"walk", ColumnWalkName(CurrentColumnWalk())},
      {"wide", WideFormatName()},
      {"frames", int64_t(Frames)},
      {"repeat", int64_t(Repeat)},
  };
  if (*ORVANE_COMMIT) Run.insert(Run.begin() + 1, {"commit", ORVANE_COMMIT});
  return Run;
}

TFigures OrbitFigures(const TFramesTally& Tally) {
  return {{"frames", int64_t(Tally.Frames)},
          {"pixels_total", Tally.Pixels},
          {"frames_hash", Tally.HashText()}};
}

TFigures BenchFigures(const TBenchResult& Result) {
  const std::vector<TRun>& Runs = Result.Runs;
  TFigures Figures;
  std::vector<double> Fps;
  for (size_t R = 0; R < Runs.size(); ++R) {
    Fps.push_back(Runs[R].Fps);
    Figures.push_back({"fps_run" + std::to_string(R + 1), TFixed{Runs[R].Fps, 1}});
  }
  Figures.push_back({"fps", TFixed{Median(Fps), 1}});
  const std::vector<double> FrameMs = Joined(Runs, &TRun::FrameMs);
  Figures.push_back({"frame_median_ms", TFixed{Median(FrameMs), 4}});
  // Where a frame now and then waits for a thread the system has put aside, the median hides it
  // and fps dilutes it; the slow tail shows it.
  Figures.push_back({"frame_p90_ms", TFixed{Percentile(FrameMs, 90), 4}});
  Figures.push_back({"frame_p99_ms", TFixed{Percentile(FrameMs, 99), 4}});
  Figures.push_back({"render_median_ms", TFixed{Median(Joined(Runs, &TRun::RenderMs)), 4}});
  // The worst frame after the first of each run, which warms the caches.
  double Worst = 0;
  for (const TRun& Run : Runs)
    for (size_t I = Run.FrameMs.size() > 1 ? 1 : 0; I < Run.FrameMs.size(); ++I)
      Worst = std::max(Worst, Run.FrameMs[I]);
  Figures.push_back({"frame_worst_ms", TFixed{Worst, 4}});
  // How often the default thread count found sharing the bands worth it (threads/bands.h).
  int64_t Shared = 0, Frames = 0;
  for (const TRun& Run : Runs) Shared += Run.FramesShared, Frames += Run.Tally.Frames;
  Figures.push_back({"shared_frames_pct", TFixed{100.0 * double(Shared) / double(Frames), 1}});
  Figures.push_back({"pixels_total", Runs.front().Tally.Pixels});
  Figures.push_back({"frames_hash", Runs.front().Tally.HashText()});
  for (int S = 0; S < FrameStages; ++S)
    Figures.push_back({StageNames[S], TFixed{Median(Result.StageMs[S]), 4}});
  return Figures;
}

void WriteBenchJson(const std::string& File, const TFigures& Run, const TFigures& Figures,
                    const TBenchResult& Result) {
  const int32_t Frames = Result.Runs.front().Tally.Frames;
  TJson Ticks = TJson::array();
  for (int32_t I = 0; I < Frames; ++I) Ticks.push_back(OrbitTick(I, Frames));
  TJson Runs = TJson::array();
  for (const TRun& R : Result.Runs)
    Runs.push_back({{"fps", Shown(R.Fps, 1)},
                    {"frame_ms", TimesJson(R.FrameMs)},
                    {"render_ms", TimesJson(R.RenderMs)}});
  TJson StageTimes = TJson::object();
  for (int S = 0; S < FrameStages; ++S) StageTimes[StageNames[S]] = TimesJson(Result.StageMs[S]);
  const TJson Document = {{"run", FiguresJson(Run)},
                          {"figures", FiguresJson(Figures)},
                          {"ticks", Ticks},
                          {"runs", Runs},
                          {"stages", StageTimes}};
  // A byte that is not UTF-8 (a processor name, say) is written as U+FFFD, not refused.
  const std::string Text = Document.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
  FILE* F = OpenOutput(File);
  CloseOutput(File, F, std::fwrite(Text.data(), 1, Text.size(), F) == Text.size());
}
