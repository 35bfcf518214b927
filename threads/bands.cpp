#include "threads/bands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "threads/band_cuts.h"
#include "threads/sharing_choice.h"
#include "threads/word_wait.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_PAUSE() _mm_pause()
#else
#define ORVANE_PAUSE() ((void)0)
#endif

namespace {

// Threads wait for the next frame's work by spinning a while before they sleep: the frame loop
// hands out work every few hundred microseconds, and waking a sleeping thread costs tens of
// microseconds on a virtual machine. Between two frames lie the present and the window's
// messages, which can take a millisecond.
constexpr auto SpinBeforeSleep = std::chrono::milliseconds(3);

// True while a waiter that began at Start should go on spinning; pauses once. After the first
// few microseconds it yields instead: where the cores are all taken (by the X server copying the
// last frame, or by other programs) a spinning thread would take a core from the very work it
// waits for, while on an idle machine yielding returns at once.
bool KeepSpinning(int Spins, std::chrono::steady_clock::time_point Start) {
  // A browser's threads cannot hand their core over: emscripten's sched_yield only runs the
  // calls queued for the thread, under a lock, and is reached through a JavaScript trampoline
  // (the waits have cleanups, so a call that may throw leaves WebAssembly). Plain turns there.
#ifndef __EMSCRIPTEN__
  if (Spins < 256) ORVANE_PAUSE();
  else std::this_thread::yield();
#endif
  // The clock is read every 256 turns.
  return Spins % 256 != 255 || std::chrono::steady_clock::now() - Start < SpinBeforeSleep;
}

// Every thread has bands of its own, the same rows frame after frame, so that rows stay in the
// cache of the core that works on them, and so that the cuts between them can follow how fast
// each thread runs (band_cuts.h). A thread that is done takes unclaimed bands of the others, so
// a thread that the system has put aside holds up at most the one band it is on, never the
// frame. Two are enough for that; every band more costs the edge scan a jump along each edge
// that enters the band from rows before it.
constexpr int32_t BandsPerThread = 2;
static_assert(BandsPerThread * MaxRenderThreads <= MaxBands);

// What the threads hold when there is nothing to do, and what Stop hands them.
constexpr auto NoWork = [](TRowBand) {};

// The calling thread and Count - 1 workers.
//
// Work is handed out through one 64-bit claim word: the generation of the work in its high half
// (one more for every Run), one bit for each band taken in its low half.
// - Only Run's caller writes the work (FWork, FCuts) and FDone, and only before it publishes a
//   new generation: it stores the word with the new generation and no bit set, in release order.
// - A thread takes band I of generation G with one compare-and-swap from a word that holds G with
//   bit I clear to the same word with bit I set. The swap reads in acquire order, so the work
//   published with G is visible to the thread that took the band.
// - A thread that fell behind, still looking for bands of G after G + 1 was published, cannot
//   take a band of G + 1: its swap compares the whole word, generation included, and fails; it
//   then sees the new generation and stops looking.
// - The work of G stays put while any band of it runs: each thread counts a finished band in
//   FDone (release), and the caller publishes the next generation only after it has seen FDone
//   reach the band count (acquire), which happens after the last band. The same order hands the
//   caller each band's time (FNanos), which the thread that ran the band wrote before counting
//   it.
// The generation wraps after 2^32 runs; a thread would have to sleep through all of them to be
// fooled.
class TBandThreads {
 public:
  ~TBandThreads() { Stop(); }

  // Adaptive: each frame asks FChoice whether it shares its bands; otherwise every run does.
  void Start(int32_t Count, bool Adaptive) {
    Stop();
    FCount = Count;  // before any worker starts: they read it
    FAdaptive = Adaptive;
    FChoice = TSharingChoice();
    FSharing = true;
    FLearned = TBandCuts();
    const uint32_t Current = Generation(FClaim.load(std::memory_order_relaxed));
    for (int32_t I = 1; I < Count; ++I)
      FWorkers.emplace_back([this, I, Current] { Serve(I, Current); });
  }

  void Stop() {
    if (FWorkers.empty()) return;
    FQuit.store(true, std::memory_order_relaxed);
    Publish(TBandWork(NoWork));
    for (std::thread& Worker : FWorkers) Worker.join();
    FWorkers.clear();
    FQuit.store(false, std::memory_order_relaxed);
    FCount = 1;
  }

  int32_t Count() const { return FCount; }
  int64_t FramesShared() const { return FFramesShared; }
  bool Adaptive() const { return FAdaptive; }

  // Whether this run shares its bands with the workers. A rebalancing run is the frame's pass
  // and starts a frame; the runs after it, such as the frame's copy into the window, go the way
  // it went.
  bool Shares(TBalance Balance) {
    if (FAdaptive && Balance == TBalance::Rebalance) {
      const auto Now = std::chrono::steady_clock::now();
      FSharing = FChoice.NextFrame(std::chrono::nanoseconds(Now - FFrameStart).count());
      FFrameStart = Now;
    }
    if (FSharing && Balance == TBalance::Rebalance) ++FFramesShared;
    return FSharing;
  }

  void Run(int32_t Rows, TBandWork Work, TBalance Balance) {
    FTimed = Balance == TBalance::Rebalance;
    FCuts = &CutsFor(Rows);
    FDone.store(0, std::memory_order_relaxed);
    const uint32_t Now = Publish(Work);
    ClaimBands(0, Now);
    const auto Start = std::chrono::steady_clock::now();
    bool Spinning = true;
    for (int Spins = 0;; ++Spins) {
      const int32_t Done = FDone.load(std::memory_order_acquire);
      if (Done == Bands()) break;
      if (Spinning) Spinning = KeepSpinning(Spins, Start);
      else WaitWhileEqual(FDone, Done);
    }
    if (FTimed) FLearned.Rebalance(FNanos);
  }

 private:
  static uint32_t Generation(uint64_t Claim) { return uint32_t(Claim >> 32); }
  static_assert(MaxBands <= 32);

  int32_t Bands() const { return FCount * BandsPerThread; }

  // The learned cuts where they are for Rows rows (a rebalancing run starts them afresh for a new
  // row count), even ones otherwise.
  TBandCuts& CutsFor(int32_t Rows) {
    if (FTimed && FLearned.Rows != Rows) FLearned.Even(Rows, Bands());
    if (FLearned.Rows == Rows) return FLearned;
    FEven.Even(Rows, Bands());
    return FEven;
  }

  uint32_t Publish(TBandWork Work) {
    FWork = Work;
    const uint32_t Next = Generation(FClaim.load(std::memory_order_relaxed)) + 1;
    FClaim.store(uint64_t(Next) << 32, std::memory_order_release);
    WakeAll(FClaim);
    return Next;
  }

  // Runs bands of generation Now until none is left: Thread's own first, then any other.
  void ClaimBands(int32_t Thread, uint32_t Now) {
    const int32_t Bands = this->Bands();
    const int32_t Own = Thread * BandsPerThread;
    for (int32_t I = 0; I < Bands; ++I) {
      const int32_t Index = (Own + I) % Bands;
      const uint64_t Bit = uint64_t(1) << Index;
      uint64_t Claim = FClaim.load(std::memory_order_acquire);
      do {
        if (Generation(Claim) != Now) return;
        if (Claim & Bit) break;
      } while (!FClaim.compare_exchange_weak(Claim, Claim | Bit, std::memory_order_acq_rel));
      if (Claim & Bit) continue;  // another thread has it
      RunBand(Index);
      if (FDone.fetch_add(1, std::memory_order_acq_rel) + 1 == Bands) WakeOne(FDone);
    }
  }

  void RunBand(int32_t Index) {
    if (!FTimed) {
      FWork(FCuts->Band(Index));
      return;
    }
    const auto Start = std::chrono::steady_clock::now();
    FWork(FCuts->Band(Index));
    FNanos[Index] = std::chrono::nanoseconds(std::chrono::steady_clock::now() - Start).count();
  }

  void Serve(int32_t Thread, uint32_t Seen) {
    for (;;) {
      uint64_t Claim;
      const auto Start = std::chrono::steady_clock::now();
      bool Spinning = true;
      for (int Spins = 0; Generation(Claim = FClaim.load(std::memory_order_acquire)) == Seen;
           ++Spins) {
        if (Spinning) Spinning = KeepSpinning(Spins, Start);
        else WaitWhileEqual(FClaim, Claim);
      }
      Seen = Generation(Claim);
      if (FQuit.load(std::memory_order_relaxed)) return;
      ClaimBands(Thread, Seen);
    }
  }

  std::vector<std::thread> FWorkers;
  int32_t FCount = 1;
  bool FAdaptive = false;
  TSharingChoice FChoice;
  bool FSharing = true;  // the runs of this frame share their bands
  int64_t FFramesShared = 0;
  std::chrono::steady_clock::time_point FFrameStart;
  std::atomic<uint64_t> FClaim{0};
  std::atomic<int32_t> FDone{0};
  // The work of the current generation: written by Run's caller before it publishes, read by
  // a thread only once it has taken a band.
  TBandWork FWork{NoWork};
  const TBandCuts* FCuts = &FEven;
  bool FTimed = false;       // the bands are timed into FNanos, to rebalance FLearned
  TBandCuts FLearned;        // the cuts of rebalancing runs, and of others over as many rows
  TBandCuts FEven;           // the cuts of other runs
  int64_t FNanos[MaxBands] = {};
  std::atomic<bool> FQuit{false};
};

// A WebAssembly build without threads (for a page that is not cross-origin isolated) has the
// calling thread alone, whatever the processor's cores.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr int32_t ThreadsAvailable = 1;
#else
constexpr int32_t ThreadsAvailable = MaxRenderThreads;
#endif

int32_t DefaultThreads() {
  return std::clamp(int32_t(std::thread::hardware_concurrency()), 1, ThreadsAvailable);
}

int32_t RequestedThreads = 0;  // 0 until chosen
// The count is the default rather than one asked for: the frames then share their bands only
// where that makes them faster. A count asked for (a test's, a comparison's) is kept.
bool DefaultCount = true;

TBandThreads& Threads() {
  static TBandThreads Pool;
  if (RequestedThreads == 0) RequestedThreads = DefaultThreads();
  if (Pool.Count() != RequestedThreads || Pool.Adaptive() != DefaultCount)
    Pool.Start(RequestedThreads, DefaultCount);
  return Pool;
}

}  // namespace

void RunBands(int32_t Rows, TBandWork Work, TBalance Balance) {
  if (Rows <= 0) return;
  TBandThreads& Pool = Threads();
  if (Pool.Count() == 1 || !Pool.Shares(Balance)) {
    Work(TRowBand{0, Rows, 0});
    return;
  }
  Pool.Run(Rows, Work, Balance);
}

void SetRenderThreads(int32_t Count) {
  RequestedThreads = std::clamp(Count, 1, ThreadsAvailable);
  DefaultCount = false;
}

int64_t FramesShared() { return Threads().FramesShared(); }

int32_t RenderThreads() {
  return RequestedThreads == 0 ? DefaultThreads() : RequestedThreads;
}
