// orvane-render --bench: the orbit timed as the window program draws it, then stage by stage.
#pragma once
#include <cstdint>
#include <vector>

#include "app/headless.h"

// One timed pass over the orbit.
struct TRun {
  std::vector<double> FrameMs, RenderMs;  // of every frame: render and present, render alone
  double Fps = 0;
  int64_t FramesShared = 0;  // of them, the frames that shared their bands with other threads
  TFramesTally Tally;
};

// The figures of the frame's stages (TFrameStage, app/headless.h), in their order.
extern const char* const StageNames[FrameStages];

struct TBenchResult {
  std::vector<TRun> Runs;
  std::vector<std::vector<double>> StageMs;  // [TFrameStage][frame]
};

// Renders and presents Frames frames spread evenly over one orbit, Repeat times, then once more
// stage by stage. Throws when a run presents other frames than the first.
TBenchResult RunBench(THeadlessDemo& Demo, int32_t Frames, int32_t Repeat);
