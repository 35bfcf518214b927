#include "tools/frame_hash.h"

#include <cstring>

uint64_t HashFrame(uint64_t Hash, const void* Bytes, size_t Size) {
  const uint8_t* P = static_cast<const uint8_t*>(Bytes);
  for (size_t I = 0; I + 8 <= Size; I += 8) {
    // Read ahead without keeping the frame in the caches: hashing must not evict the
    // renderer's planes between the frames it measures.
    if (I % 64 == 0) __builtin_prefetch(P + I + 1024, 0, 0);
    uint64_t W;
    std::memcpy(&W, P + I, 8);
    Hash = (Hash ^ W) * 0x9E3779B97F4A7C15ull;
    Hash ^= Hash >> 29;
  }
  return Hash;
}
