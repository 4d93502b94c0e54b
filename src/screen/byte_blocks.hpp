// Bytes looked at sixteen at a time, for the scans of the screen's text for
// the bytes it acts on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvalist {

// Sixteen bytes as one value of the compiler's vector extension, which GCC
// and Clang turn into the processor's vector instructions (SSE2 on x86-64),
// or into word operations where it has none. A comparison of two gives a
// block whose bytes are all ones where it holds.
using ByteBlock = unsigned char __attribute__((vector_size(16)));

inline ByteBlock loadBlock(const char* bytes) {
  ByteBlock block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

// True for the bytes from `low` to `high`, each marked by all its bits; a
// byte below `low` wraps round above `high`.
inline ByteBlock bytesBetween(ByteBlock block, unsigned char low, unsigned char high) {
  return static_cast<ByteBlock>(static_cast<ByteBlock>(block - low) <= static_cast<unsigned char>(high - low));
}

// Where the first marked byte of `marks` stands, or sizeof(ByteBlock) when
// none is marked.
inline std::size_t firstMarked(ByteBlock marks) {
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  const auto firstIn = [](std::uint64_t half) {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(half) / 8);
    } else {
      return static_cast<std::size_t>(std::countl_zero(half) / 8);
    }
  };
  if (halves[0] != 0) return firstIn(halves[0]);
  if (halves[1] != 0) return 8 + firstIn(halves[1]);
  return sizeof(ByteBlock);
}

}  // namespace quorvalist
