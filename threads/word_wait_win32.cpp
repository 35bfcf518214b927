/*
 * Puts threads to sleep on a word's address and wakes them, through Windows' own calls.
 */
#include "threads/word_wait.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void WaitOnWord(const volatile void* Address, const void* Old, size_t Size) {
  // With no timeout, a sleeper relies on a wake that follows the word's change.
  WaitOnAddress(const_cast<volatile void*>(Address), const_cast<void*>(Old), Size, INFINITE);
}

void WakeWord(const volatile void* Address, bool All) {
  if (All)
    WakeByAddressAll(const_cast<void*>(Address));
  else
    WakeByAddressSingle(const_cast<void*>(Address));
}
