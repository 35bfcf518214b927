/*
 * Holds one process-wide function pointer that decides where row work runs.
 */
#include "platform/row_sharing.h"

#include <atomic>

namespace {

std::atomic<TRowSharer> Shared{nullptr};

}  // namespace

void ShareRows(TRowSharer Sharer) { Shared.store(Sharer, std::memory_order_relaxed); }

void RunRows(int Rows, TRowWork Work, void* Context) {
  if (Rows <= 0) return;
  // Loaded once, so a concurrent ShareRows(nullptr) cannot null it between test and call.
  if (const TRowSharer Sharer = Shared.load(std::memory_order_relaxed)) {
    Sharer(Rows, Work, Context);
    return;
  }
  Work(0, Rows, Context);
}
