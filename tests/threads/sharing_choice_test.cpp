#include "threads/sharing_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// A machine on which frame I takes Time(I, Shared) nanoseconds, the way it ran.
struct TMachine {
  const char* Name;
  int64_t (*Time)(int32_t Frame, bool Shared);
};

// A small deterministic noise in [-1, 1), so that every run of the test sees the same times.
double Noise(int32_t Frame, bool Shared) {
  uint32_t X = uint32_t(Frame) * 2654435761u + (Shared ? 97u : 13u);
  X ^= X >> 15;
  X *= 2246822519u;
  X ^= X >> 13;
  return double(X % 2000) / 1000 - 1;
}

int64_t Quiet(int32_t, bool Shared) { return Shared ? 260'000 : 400'000; }
int64_t OneCoreBusy(int32_t, bool Shared) { return Shared ? 560'000 : 420'000; }
// The worker is put aside in one frame of four while it holds a band: the other frames gain.
int64_t WorkerAside(int32_t Frame, bool Shared) {
  return !Shared ? 420'000 : Frame % 4 == 3 ? 3'000'000 : 280'000;
}
int64_t Noisy(int32_t Frame, bool Shared) {
  return int64_t((Shared ? 300'000 : 420'000) * (1 + 0.3 * Noise(Frame, Shared)));
}
// Two ways within the margin: either will do.
int64_t Tied(int32_t Frame, bool Shared) {
  return int64_t(400'000 * (1 + 0.01 * (Shared ? 1 : -1) + 0.1 * Noise(Frame, Shared)));
}
// Quiet, then another program takes a core, then it stops.
int64_t Changing(int32_t Frame, bool Shared) {
  return Frame >= 2000 && Frame < 4000 ? OneCoreBusy(Frame, Shared) : Quiet(Frame, Shared);
}

struct TOutcome {
  double Total = 0;      // the frames' time, as the choice ran them
  double AllShared = 0;  // had every frame shared
  double AllAlone = 0;   // had none
  int32_t Shared = 0;
  double Best() const { return std::min(AllShared, AllAlone); }
};

// ChangeCost: what the first frame run another way than the one before takes beyond its time.
TOutcome RunFrames(const TMachine& Machine, int32_t From, int32_t To, TSharingChoice& Choice,
                   int64_t& Last, int64_t ChangeCost = 0) {
  TOutcome Out;
  bool Before = true;
  for (int32_t I = From; I < To; ++I) {
    const bool Shared = Choice.NextFrame(Last);
    Last = Machine.Time(I, Shared) + (Shared != Before ? ChangeCost : 0);
    Before = Shared;
    Out.Total += double(Last);
    Out.AllShared += double(Machine.Time(I, true));
    Out.AllAlone += double(Machine.Time(I, false));
    Out.Shared += Shared;
  }
  return Out;
}

// Over a few thousand frames the tries cost at most a few percent of the time the faster way
// would have taken had every frame gone that way, whichever way that is, noise or not.
TEST(SharingChoice, CostsLittleAgainstAlwaysTheFasterWay) {
  const TMachine Machines[] = {{"quiet", Quiet},
                               {"one core busy", OneCoreBusy},
                               {"a worker put aside one frame in four", WorkerAside},
                               {"noisy", Noisy},
                               {"tied", Tied}};
  for (const TMachine& Machine : Machines) {
    TSharingChoice Choice;
    int64_t Last = 0;
    const TOutcome Out = RunFrames(Machine, 0, 3000, Choice, Last);
    EXPECT_LT(Out.Total, 1.03 * Out.Best()) << Machine.Name << ": shared " << Out.Shared;
  }
}

// When the machine changes, the choice follows within a few hundred frames, both ways, also
// where changing the way costs a slow frame (a worker woken from its sleep): a try is judged by
// the frames after that one.
TEST(SharingChoice, FollowsTheMachineWhenItChanges) {
  const TMachine Machine = {"changing", Changing};
  for (const int64_t ChangeCost : {0, 800'000}) {
    SCOPED_TRACE(testing::Message() << "a change costs " << ChangeCost << " ns");
    TSharingChoice Choice;
    int64_t Last = 0;
    RunFrames(Machine, 0, 2000, Choice, Last, ChangeCost);
    EXPECT_TRUE(Choice.Sharing()) << "quiet at first";
    const TOutcome Busy = RunFrames(Machine, 2000, 4000, Choice, Last, ChangeCost);
    EXPECT_FALSE(Choice.Sharing()) << "once a core is busy";
    // Up to MaxInterval frames may still run the old way before the next try.
    EXPECT_LT(Busy.Total, 1.1 * Busy.Best());
    const TOutcome Again = RunFrames(Machine, 4000, 6000, Choice, Last, ChangeCost);
    EXPECT_TRUE(Choice.Sharing()) << "quiet again";
    EXPECT_LT(Again.Total, 1.1 * Again.Best());
  }
}

// A long gap between two frames (a window being moved, a page given back to the browser) can
// make either way look slow once, never for good.
TEST(SharingChoice, ALongPauseDoesNotDecideForGood) {
  TSharingChoice Choice;
  int64_t Last = 0;
  const TMachine Machine = {"quiet", Quiet};
  RunFrames(Machine, 0, 100, Choice, Last);
  for (int Pause = 0; Pause < 3; ++Pause) {
    Choice.NextFrame(Last);
    Last = 10'000'000'000;  // ten seconds
    RunFrames(Machine, 0, 1000, Choice, Last);
    EXPECT_TRUE(Choice.Sharing()) << "after pause " << Pause;
  }
}

}  // namespace
