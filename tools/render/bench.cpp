#include "tools/render/bench.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif


const char* const StageNames[FrameStages] = {"view_ms", "clear_ms", "edges_ms", "spans_ms",
                                             "present_ms"};

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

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
    if (FShown && (Done % 20 == 0 || Done == Frames))
      std::fprintf(stderr, "\r%s: frame %d of %d   ", Pass.c_str(), Done, Frames);
  }
  void Finish() {
    if (FShown) std::fprintf(stderr, "\n");
  }

 private:
  bool FShown;
};

// The orbit as the window program draws it: every frame rendered and presented.
TRun BenchFrames(THeadlessDemo& Demo, int32_t Frames, const std::string& Pass,
                 TProgress& Progress) {
  TRun Run;
  double Total = 0;
  const int64_t SharedBefore = FramesShared();
  for (int32_t I = 0; I < Frames; ++I) {
    const uint32_t Tick = OrbitTick(I, Frames);
    const Clock::time_point Start = Clock::now();
    Demo.Render(Tick);
    Run.RenderMs.push_back(Ms(Clock::now() - Start));
    Demo.Present();
    Run.FrameMs.push_back(Ms(Clock::now() - Start));
    Total += Run.FrameMs.back();
    Run.Tally.Add(Demo);
    Progress.Frame(Pass, I + 1, Frames);
  }
  Run.Fps = Frames * 1000.0 / Total;
  Run.FramesShared = FramesShared() - SharedBefore;
  return Run;
}

// The orbit again, one stage at a time, each stage a pass of its own over the rows: where the
// time of a frame goes. The stages together take longer than the frame, which passes over the
// rows once for the three middle ones.
std::vector<std::vector<double>> BenchStages(THeadlessDemo& Demo, int32_t Frames,
                                             TProgress& Progress) {
  std::vector<std::vector<double>> StageMs(FrameStages);
  for (int32_t I = 0; I < Frames; ++I) {
    Clock::time_point Start = Clock::now();
    Demo.RenderStages(OrbitTick(I, Frames), TFrameStage::Present, [&](TFrameStage Stage) {
      const Clock::time_point End = Clock::now();
      StageMs[size_t(Stage)].push_back(Ms(End - Start));
      Start = End;
    });
    Progress.Frame("stages", I + 1, Frames);
  }
  return StageMs;
}

}  // namespace

TBenchResult RunBench(THeadlessDemo& Demo, int32_t Frames, int32_t Repeat) {
  TProgress Progress;
  TBenchResult Result;
  for (int32_t R = 1; R <= Repeat; ++R) {
    const std::string Pass =
        Repeat > 1 ? "run " + std::to_string(R) + " of " + std::to_string(Repeat) : "run";
    Result.Runs.push_back(BenchFrames(Demo, Frames, Pass, Progress));
    if (!(Result.Runs.back().Tally == Result.Runs.front().Tally)) {
      Progress.Finish();
      throw std::runtime_error("run " + std::to_string(R) +
                               " rendered other frames than run 1: the renderer is not "
                               "deterministic");
    }
  }
  Result.StageMs = BenchStages(Demo, Frames, Progress);
  Progress.Finish();
  return Result;
}
