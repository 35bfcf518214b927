// Sleeping until an atomic word changes: std::atomic's wait and notify, except on Windows.
//
// There libstdc++ 12 (MinGW-w64) has no futex and waits on a condition variable after testing
// the value outside its mutex, so a notify that falls between the test and the wait is lost and
// the waiter sleeps for ever (GCC bug 106183). Windows' own WaitOnAddress has no such gap.
#pragma once
#include <atomic>
#include <cstddef>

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
#else
  Word.wait(Old, std::memory_order_acquire);
#endif
}

template <class T>
void WakeOne(std::atomic<T>& Word) {
#ifdef _WIN32
  WakeWord(&Word, false);
#else
  Word.notify_one();
#endif
}

template <class T>
void WakeAll(std::atomic<T>& Word) {
#ifdef _WIN32
  WakeWord(&Word, true);
#else
  Word.notify_all();
#endif
}
