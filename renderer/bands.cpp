#include "renderer/bands.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_PAUSE() _mm_pause()
#else
#define ORVANE_PAUSE() ((void)0)
#endif

namespace {

// Threads wait for the next frame's work by spinning a little before they sleep: the frame
// loop hands out work every few hundred microseconds, and waking a sleeping thread costs more.
constexpr int SpinsBeforeSleep = 1 << 14;

class TBandThreads {
 public:
  ~TBandThreads() { Stop(); }

  void Start(int32_t Count) {
    Stop();
    FQuit = false;
    FCount = Count;  // before any worker starts: they read it
    // A new worker waits for the next generation, not for one that has passed.
    const uint64_t Current = FGeneration.load(std::memory_order_relaxed);
    for (int32_t I = 1; I < Count; ++I)
      FWorkers.emplace_back([this, I, Current] { Serve(I, Current); });
  }

  void Stop() {
    if (FWorkers.empty()) return;
    FQuit = true;
    FGeneration.fetch_add(1, std::memory_order_release);
    FGeneration.notify_all();
    for (std::thread& Worker : FWorkers) Worker.join();
    FWorkers.clear();
    FCount = 1;
  }

  int32_t Count() const { return FCount; }

  void Run(int32_t Rows, void (*Work)(TRowBand, void*), void* Context) {
    FRows = Rows;
    FWork = Work;
    FContext = Context;
    FPending.store(int32_t(FWorkers.size()), std::memory_order_relaxed);
    FGeneration.fetch_add(1, std::memory_order_release);  // publishes the fields above
    FGeneration.notify_all();
    Work(Band(0), Context);
    for (int Spins = 0; FPending.load(std::memory_order_acquire) != 0; ++Spins) {
      if (Spins < SpinsBeforeSleep) {
        ORVANE_PAUSE();
      } else {
        const int32_t Left = FPending.load(std::memory_order_acquire);
        if (Left != 0) FPending.wait(Left, std::memory_order_acquire);
      }
    }
  }

 private:
  TRowBand Band(int32_t Index) const {
    const int32_t N = Count();
    return TRowBand{FRows * Index / N, FRows * (Index + 1) / N, Index};
  }

  void Serve(int32_t Index, uint64_t Seen) {
    for (;;) {
      uint64_t Now;
      for (int Spins = 0; (Now = FGeneration.load(std::memory_order_acquire)) == Seen; ++Spins) {
        if (Spins < SpinsBeforeSleep) ORVANE_PAUSE();
        else FGeneration.wait(Seen, std::memory_order_acquire);
      }
      Seen = Now;
      if (FQuit) return;
      FWork(Band(Index), FContext);
      if (FPending.fetch_sub(1, std::memory_order_acq_rel) == 1) FPending.notify_one();
    }
  }

  std::vector<std::thread> FWorkers;
  int32_t FCount = 1;
  std::atomic<uint64_t> FGeneration{0};
  std::atomic<int32_t> FPending{0};
  // Written by Run before it publishes a new generation, read by the workers after they see it.
  int32_t FRows = 0;
  void (*FWork)(TRowBand, void*) = nullptr;
  void* FContext = nullptr;
  bool FQuit = false;
};

int32_t DefaultThreads() {
  return std::clamp(int32_t(std::thread::hardware_concurrency()), 1, MaxRenderThreads);
}

int32_t RequestedThreads = 0;  // 0 until chosen

TBandThreads& Threads() {
  static TBandThreads Pool;
  if (RequestedThreads == 0) RequestedThreads = DefaultThreads();
  if (Pool.Count() != RequestedThreads) Pool.Start(RequestedThreads);
  return Pool;
}

}  // namespace

void ForEachBand(int32_t Rows, void (*Work)(TRowBand, void*), void* Context) {
  TBandThreads& Pool = Threads();
  if (Pool.Count() == 1) {
    Work(TRowBand{0, Rows, 0}, Context);
    return;
  }
  Pool.Run(Rows, Work, Context);
}

void SetRenderThreads(int32_t Count) { RequestedThreads = std::clamp(Count, 1, MaxRenderThreads); }

int32_t RenderThreads() {
  return RequestedThreads == 0 ? DefaultThreads() : RequestedThreads;
}
