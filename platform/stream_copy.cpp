#include "platform/stream_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void CopyToDevice(void* Target, const void* Source, size_t Bytes) {
#if defined(__x86_64__)
  auto* Out = static_cast<uint8_t*>(Target);
  const auto* In = static_cast<const uint8_t*>(Source);
  // Streaming stores need 16-byte aligned targets: the head up to the first such address and
  // the tail after the last whole 64 bytes are copied as usual.
  const size_t Head = std::min(Bytes, size_t(-reinterpret_cast<uintptr_t>(Out) & 15));
  std::memcpy(Out, In, Head);
  Out += Head;
  In += Head;
  Bytes -= Head;
  for (; Bytes >= 64; Bytes -= 64, Out += 64, In += 64) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16));
    const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 32));
    const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(Out), A);
    _mm_stream_si128(reinterpret_cast<__m128i*>(Out + 16), B);
    _mm_stream_si128(reinterpret_cast<__m128i*>(Out + 32), C);
    _mm_stream_si128(reinterpret_cast<__m128i*>(Out + 48), D);
  }
  // Streaming stores are weakly ordered: fence them before anyone else may read the target.
  _mm_sfence();
  std::memcpy(Out, In, Bytes);
#else
  std::memcpy(Target, Source, Bytes);
#endif
}
