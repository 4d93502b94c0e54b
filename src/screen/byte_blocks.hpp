// Bytes looked at sixteen at a time, for the scans of the screen's text for
// the bytes it acts on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvalist {

// A range of byte values, from `low` to `high`.
struct ByteRange {
  unsigned char low;
  unsigned char high;
};

// How many bytes a block holds.
inline constexpr std::size_t blockSize = 16;

// Where the first of the sixteen bytes at `bytes` stands whose value lies
// in one of `ranges`; blockSize when none does. The block is one value of
// the compiler's vector extension, which GCC and Clang turn into the
// processor's vector instructions (SSE2 on x86-64), or into word operations
// where it has none; it never crosses a call, so no call's convention
// depends on vector registers.
template <std::size_t count>
inline std::size_t firstInRanges(const char* bytes, const ByteRange (&ranges)[count]) {
  using Block = unsigned char __attribute__((vector_size(blockSize)));
  Block block;
  std::memcpy(&block, bytes, sizeof block);
  // A comparison marks each byte for which it holds with all its bits; a
  // byte below a range's low end wraps round above its high end.
  Block marks{};
  for (const ByteRange& range : ranges) {
    marks |= static_cast<Block>(static_cast<Block>(block - range.low) <=
                                static_cast<unsigned char>(range.high - range.low));
  }
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  // The first marked byte of eight, as they lie in memory; in 32-bit pieces
  // where the processor counts no more at once.
  const auto firstIn = [](std::uint64_t half) -> std::size_t {
    const auto low = static_cast<std::uint32_t>(half);
    const auto high = static_cast<std::uint32_t>(half >> 32);
    if constexpr (std::endian::native == std::endian::little) {
      if constexpr (sizeof(std::size_t) >= 8) return static_cast<std::size_t>(std::countr_zero(half) / 8);
      return static_cast<std::size_t>(low != 0 ? std::countr_zero(low) / 8 : 4 + std::countr_zero(high) / 8);
    } else {
      if constexpr (sizeof(std::size_t) >= 8) return static_cast<std::size_t>(std::countl_zero(half) / 8);
      return static_cast<std::size_t>(high != 0 ? std::countl_zero(high) / 8 : 4 + std::countl_zero(low) / 8);
    }
  };
  if (halves[0] != 0) return firstIn(halves[0]);
  if (halves[1] != 0) return 8 + firstIn(halves[1]);
  return blockSize;
}

}  // namespace quorvalist
