#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "threads/band_cuts.h"
#include "threads/bands.h"

namespace {

std::vector<int32_t> CutsOf(const TBandCuts& Cuts) {
  return std::vector<int32_t>(Cuts.First, Cuts.First + Cuts.Bands + 1);
}

// The cuts split the rows whole: in order, every band at least a row, the last ending at Rows.
void ExpectWhole(const TBandCuts& Cuts) {
  EXPECT_EQ(Cuts.First[0], 0);
  EXPECT_EQ(Cuts.First[Cuts.Bands], Cuts.Rows);
  for (int32_t I = 0; I < Cuts.Bands; ++I) EXPECT_LT(Cuts.First[I], Cuts.First[I + 1]) << I;
}

// A frame whose row Y costs Cost[Y] on the thread that owns the band (bands 2T and 2T + 1
// belong to thread T), a thread running at Speed[T]: the time of each band, and of the frame.
struct TModel {
  std::vector<double> Cost;
  std::vector<double> Speed;

  double Run(const TBandCuts& Cuts, int64_t* Nanos) const {
    std::vector<double> Busy(Speed.size(), 0.0);
    for (int32_t I = 0; I < Cuts.Bands; ++I) {
      double Work = 0;
      for (int32_t Y = Cuts.First[I]; Y < Cuts.First[I + 1]; ++Y) Work += Cost[size_t(Y)];
      const double Time = Work / Speed[size_t(I / 2)];
      Nanos[I] = int64_t(std::llround(Time));
      Busy[size_t(I / 2)] += Time;
    }
    return *std::max_element(Busy.begin(), Busy.end());
  }
};

}  // namespace

TEST(BandCuts, EvenCutsAndBalancedTimesStayPut) {
  TBandCuts Cuts;
  Cuts.Even(600, 4);
  EXPECT_EQ(CutsOf(Cuts), (std::vector<int32_t>{0, 150, 300, 450, 600}));
  const int64_t Equal[4] = {1000, 1000, 1000, 1000};
  for (int Frame = 0; Frame < 5; ++Frame) Cuts.Rebalance(Equal);
  EXPECT_EQ(CutsOf(Cuts), (std::vector<int32_t>{0, 150, 300, 450, 600}));
  // Fewer rows than bands: some bands are empty, and stay so.
  Cuts.Even(3, 4);
  EXPECT_EQ(CutsOf(Cuts), (std::vector<int32_t>{0, 0, 1, 2, 3}));
  Cuts.Rebalance(Equal);
  EXPECT_EQ(CutsOf(Cuts), (std::vector<int32_t>{0, 0, 1, 2, 3}));
}

// Whatever the work's shape and the threads' speeds, a few dozen frames bring both threads within
// a few percent of the best split, from even cuts that leave one thread much longer.
TEST(BandCuts, CutsConvergeOnEqualThreadTimes) {
  struct Case {
    const char* Name;
    double (*Cost)(int32_t Y);
    double Speed0, Speed1;
  } Cases[] = {
      {"work in the middle rows", [](int32_t Y) { return Y >= 150 && Y < 450 ? 100.0 : 5.0; },
       1, 1},
      {"work at the top, equal cores", [](int32_t Y) { return Y < 100 ? 200.0 : 1.0; }, 1, 1},
      {"even work, one core slower", [](int32_t) { return 50.0; }, 1, 1 / 1.45},
      {"work at the bottom, one core slower", [](int32_t Y) { return 10.0 + Y; }, 1 / 1.6, 1},
  };
  for (const Case& C : Cases) {
    TModel Model;
    for (int32_t Y = 0; Y < 600; ++Y) Model.Cost.push_back(C.Cost(Y));
    Model.Speed = {C.Speed0, C.Speed1};
    double Work = 0;
    for (double Row : Model.Cost) Work += Row;
    const double Best = Work / (C.Speed0 + C.Speed1);
    TBandCuts Cuts;
    Cuts.Even(600, 4);
    int64_t Nanos[4];
    double Time = Model.Run(Cuts, Nanos);
    for (int Frame = 0; Frame < 40; ++Frame) {
      Cuts.Rebalance(Nanos);
      ExpectWhole(Cuts);
      Time = Model.Run(Cuts, Nanos);
    }
    EXPECT_LT(Time, 1.03 * Best) << C.Name;
  }
}

// One frame in which a thread was put aside says nothing about the rows: the cuts do not move,
// and a band far slower than the rest in an ordinary frame moves them only part of the way.
TEST(BandCuts, DisturbedFramesMoveTheCutsLittleOrNotAtAll) {
  TBandCuts Cuts;
  Cuts.Even(600, 4);
  const int64_t Steady[4] = {100000, 100000, 100000, 100000};
  Cuts.Rebalance(Steady);
  const int64_t PutAside[4] = {100000, 3000000, 100000, 100000};
  Cuts.Rebalance(PutAside);
  EXPECT_EQ(CutsOf(Cuts), (std::vector<int32_t>{0, 150, 300, 450, 600}));
  Cuts.Rebalance(Steady);
  const int64_t OneSlowBand[4] = {90000, 150000, 80000, 80000};  // within half as much again
  Cuts.Rebalance(OneSlowBand);
  ExpectWhole(Cuts);
  EXPECT_GT(Cuts.First[2] - Cuts.First[1], 100);  // the slow band gives up rows, not most of them
  EXPECT_LT(Cuts.First[2] - Cuts.First[1], 150);
  // Bands that took no time at all (nothing in their rows) still keep a row each.
  const int64_t AllInOne[4] = {0, 0, 0, 400000};
  for (int Frame = 0; Frame < 30; ++Frame) {
    Cuts.Rebalance(AllInOne);
    ExpectWhole(Cuts);
  }
}

// The band threads run every row exactly once, whether the run rebalances or not, over row counts
// that match the learned cuts and counts that do not.
TEST(BandCuts, EveryRowRunsOnceOnAnyThreads) {
  for (int32_t Threads : {1, 2, 3, 8}) {
    SetRenderThreads(Threads);
    for (int32_t Rows : {600, 1, 7, 600, 37}) {
      for (TBalance Balance : {TBalance::Rebalance, TBalance::Keep}) {
        for (int Run = 0; Run < 20; ++Run) {
          std::vector<std::atomic<int>> Seen(static_cast<size_t>(Rows));
          ForEachBand(Rows, [&](TRowBand Band) {
            for (int32_t Y = Band.First; Y < Band.End; ++Y) Seen[size_t(Y)].fetch_add(1);
            // Uneven work, so that rebalancing moves the cuts.
            volatile double Sink = 0;
            for (int32_t I = 0; I < (Band.First < Rows / 3 ? 20000 : 100); ++I) Sink = Sink + I;
          }, Balance);
          for (int32_t Y = 0; Y < Rows; ++Y)
            ASSERT_EQ(Seen[size_t(Y)].load(), 1)
                << Threads << " threads, row " << Y << " of " << Rows;
        }
      }
    }
  }
  SetRenderThreads(2);
}
