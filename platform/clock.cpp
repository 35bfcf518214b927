/*
 * Serves the tick count through a replaceable function pointer, so a single SetTickSource call
 * switches the clock behind GetTickCount.
 */
#include "platform/clock.h"

#include <chrono>

#ifdef _WIN32
#include "platform/win32/kernel_clock.h"
#endif

namespace {

#ifdef _WIN32
uint32_t MonotonicTicks() { return KernelTickCount(); }
#else
uint32_t MonotonicTicks() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms);  // wraps modulo 2^32 like the system tick count
}
#endif

TTickSource CurrentSource = MonotonicTicks;

}  // namespace

uint32_t GetTickCount() { return CurrentSource(); }

// Null falls back to MonotonicTicks, so CurrentSource always has a function to call.
void SetTickSource(TTickSource Source) { CurrentSource = Source ? Source : MonotonicTicks; }
