// Included before every C++ file of the WebAssembly build: emscripten 3.1.6's libc++ predates
// std::bit_cast, which clang's builtin carries out in the same way.
#pragma once
#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& Value) noexcept {
  return __builtin_bit_cast(To, Value);
}
}  // namespace std
#endif
