// The rows of an image split into bands, worked on by a few threads at once: the renderer's
// frame and the blit's copy both use them.
//
// Work that changes only the rows it is given, each row's result depending on that row alone
// (and on state it only reads), gives the same result band by band on any threads as in one pass
// over all rows. The caller's thread works on bands too.
#pragma once
#include <cstdint>
#include <type_traits>

struct TRowBand {
  int32_t First;  // first row of the band
  int32_t End;    // one past its last row
  int32_t Index;  // 0 .. MaxBands - 1
};

constexpr int32_t MaxRenderThreads = 8;
constexpr int32_t MaxBands = 4 * MaxRenderThreads;

// The caller's band work, by reference: an object and the function that calls it. Nothing is
// copied or allocated; it lives only for the call it is handed to.
class TBandWork {
 public:
  template <class TWork>
    requires(!std::is_same_v<std::remove_cv_t<TWork>, TBandWork>)
  explicit TBandWork(TWork& Work)
      : FObject(const_cast<void*>(static_cast<const void*>(&Work))),
        FCall([](void* Object, TRowBand Band) { (*static_cast<TWork*>(Object))(Band); }) {}
  void operator()(TRowBand Band) const { FCall(FObject, Band); }

 private:
  void* FObject;
  void (*FCall)(void* Object, TRowBand Band);
};

// Whether a run moves the cuts between the bands (band_cuts.h). The frame's pass rebalances;
// other runs over as many rows, such as the copy of the frame into the window, keep its cuts,
// so each thread copies the rows it has just drawn.
enum class TBalance { Keep, Rebalance };

// Runs Work(Band) once for each band of Rows rows and returns when every band is done.
void RunBands(int32_t Rows, TBandWork Work, TBalance Balance = TBalance::Keep);

// Work is anything callable as Work(TRowBand): a lambda, a function.
template <class TWork>
void ForEachBand(int32_t Rows, TWork&& Work, TBalance Balance = TBalance::Keep) {
  auto Call = [&Work](TRowBand Band) { Work(Band); };
  RunBands(Rows, TBandWork(Call), Balance);
}

// Runs Count(Band) once for each band of Rows rows, as ForEachBand does, and returns the sum of
// what they returned.
template <class TCount>
int32_t SumOverBands(int32_t Rows, TCount&& Count, TBalance Balance = TBalance::Keep) {
  int32_t InBand[MaxBands] = {};
  ForEachBand(Rows, [&](TRowBand Band) { InBand[Band.Index] = Count(Band); }, Balance);
  int32_t Total = 0;
  for (const int32_t Counted : InBand) Total += Counted;
  return Total;
}

// How many threads work on bands; 1 runs every band on the calling thread. The default is the
// number of cores, at most MaxRenderThreads, and with it a rebalancing run starts a frame whose
// runs share their bands with the other threads only where that has lately made frames faster,
// and otherwise run on the calling thread alone (threads/sharing_choice.h): on a machine where
// other programs keep the cores busy, a frame waits for a thread the system has put aside. A
// count set here is kept for every run.
void SetRenderThreads(int32_t Count);
int32_t RenderThreads();
// The frames (rebalancing runs) that shared their bands with other threads, since the start.
int64_t FramesShared();
