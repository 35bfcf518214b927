// Sleeping until an atomic word changes: std::atomic's wait and notify, except on Windows and in
// threaded WebAssembly.
//
// There libstdc++ 12 (MinGW-w64) has no futex and waits on a condition variable after testing
// the value outside its mutex, so a notify that falls between the test and the wait is lost and
// the waiter sleeps for ever (GCC bug 106183). Windows' own WaitOnAddress has no such gap.
//
// In a threaded WebAssembly build, libc++'s wait polls with sleeps that grow to milliseconds, so
// a band worker that has fallen asleep (the page gives the browser control after every batch of
// frames) wakes late and the frame runs on one thread. emscripten's futex sleeps on the word
// itself (Atomics.wait in a worker; the browser's main thread spins there) and wakes at once. It
// watches 32 bits: of a 64-bit word, its upper half, where the band threads keep the generation
// they wait on (threads/bands.cpp).
#pragma once
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten/threading.h>

template <class T>
volatile uint32_t* WatchedHalf(const std::atomic<T>& Word) {
  static_assert((sizeof(T) == 4 || sizeof(T) == 8) && sizeof(std::atomic<T>) == sizeof(T));
  auto* Halves = reinterpret_cast<volatile uint32_t*>(const_cast<std::atomic<T>*>(&Word));
  return Halves + (sizeof(T) / 4 - 1);  // little-endian: the upper half comes last
}
#endif

#ifdef _WIN32
// Sleeps while the Size bytes at Address equal those at Old; may return early.
void WaitOnWord(const volatile void* Address, const void* Old, size_t Size);
void WakeWord(const volatile void* Address, bool All);
#endif

// Returns once Word may no longer hold Old; callers test again.
template <class T>
void WaitWhileEqual(const std::atomic<T>& Word, T Old) {
#ifdef _WIN32
  static_assert(sizeof(std::atomic<T>) == sizeof(T) && std::atomic<T>::is_always_lock_free);
  WaitOnWord(&Word, &Old, sizeof(T));
#elif defined(__EMSCRIPTEN_PTHREADS__)
  emscripten_futex_wait(WatchedHalf(Word), uint32_t(uint64_t(Old) >> (8 * sizeof(T) - 32)),
                        INFINITY);
#else
  Word.wait(Old, std::memory_order_acquire);
#endif
}

template <class T>
void WakeOne(std::atomic<T>& Word) {
#ifdef _WIN32
  WakeWord(&Word, false);
#elif defined(__EMSCRIPTEN_PTHREADS__)
  emscripten_futex_wake(WatchedHalf(Word), 1);
#else
  Word.notify_one();
#endif
}

template <class T>
void WakeAll(std::atomic<T>& Word) {
#ifdef _WIN32
  WakeWord(&Word, true);
#elif defined(__EMSCRIPTEN_PTHREADS__)
  emscripten_futex_wake(WatchedHalf(Word), INT_MAX);
#else
  Word.notify_all();
#endif
}
