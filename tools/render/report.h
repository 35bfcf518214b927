// What orvane-render reports: figures as name=value lines, the description of the build and the
// machine, and the JSON file of a benchmark.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "tools/render/bench.h"

// A number shown with a fixed count of decimals.
struct TFixed {
  double Value;
  int Decimals;
};

struct TFigure {
  std::string Name;
  std::variant<std::string, int64_t, TFixed> Value;  // text, or a number
};
using TFigures = std::vector<TFigure>;

// The value as its name=value line shows it.
std::string FigureText(const TFigure& Figure);
void PrintFigures(FILE* Out, const TFigures& Figures);

// "orvane-render 0.2.0 (commit ...)"
std::string VersionLine();

// The build, the machine and the run, as --bench describes them before it starts.
TFigures DescribeRun(int32_t Frames, int32_t Repeat);
// What an orbit of frames adds up to: frames, pixels_total, frames_hash.
TFigures OrbitFigures(const TFramesTally& Tally);
// The figures of a benchmark: the runs' fps and their median, frame times, what the frames add
// up to, the median time of each stage.
TFigures BenchFigures(const TBenchResult& Result);

// Everything --bench printed, the ticks of the frames and the time of every frame of every run
// and stage, to File as JSON.
void WriteBenchJson(const std::string& File, const TFigures& Run, const TFigures& Figures,
                    const TBenchResult& Result);
