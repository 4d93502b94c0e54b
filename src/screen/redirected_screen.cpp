// The text screen's bytes, unchanged, to a redirected standard output.
#include "screen/redirected_screen.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace quorvalist {

namespace {

constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;

// The bytes 9 to 13 of the eight in `word`, each marked by its top bit. No
// byte's test borrows from or carries into another's, so every mark is
// exact: a byte below 128 that is above 8 and below 14.
constexpr std::uint64_t bytes9To13(std::uint64_t word) {
  const std::uint64_t low = word & ones * 127;
  return (ones * (127 + 14) - low) & ~word & (low + ones * (127 - 8)) & ones * 128;
}

// Where the first marked byte stands among eight, as they lie in memory;
// a byte is marked by any of its bits.
std::size_t firstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks) / 8);
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks) / 8);
  }
}

// Sixteen bytes as one value of the compiler's vector extension, which
// GCC and Clang turn into the processor's vector instructions (SSE2 on
// x86-64), or into word operations where it has none.
using Block = unsigned char __attribute__((vector_size(16)));

// Copies from `from` into `to` up to `count` bytes, as far as the first byte
// 9 to 13, and says how many come before it (`count` when none is there).
// Sixteen or eight bytes at a time: they are stored whole and then looked
// at, so that the run before such a byte is copied in the same pass that
// finds it; the bytes stored after it are not counted, and are written over
// next. The last piece overlaps bytes already looked at, which hold none.
std::size_t copyUntilLineByte(char* to, const char* from, std::size_t count) {
  const auto copyBlock = [&](std::size_t at) -> std::size_t {
    Block block;
    std::memcpy(&block, from + at, sizeof block);
    std::memcpy(to + at, &block, sizeof block);
    // Below 9 wraps round to 247 and more.
    const Block marks = static_cast<Block>((block - 9) < 5);
    std::uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    if (halves[0] != 0) return at + firstMarked(halves[0]);
    if (halves[1] != 0) return at + 8 + firstMarked(halves[1]);
    return count;
  };
  const auto copyWord = [&](std::size_t at) -> std::size_t {
    std::uint64_t word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
    const std::uint64_t marks = bytes9To13(word);
    return marks != 0 ? at + firstMarked(marks) : count;
  };
  if (count >= sizeof(Block)) {
    std::size_t at = 0;
    for (; at + sizeof(Block) < count; at += sizeof(Block)) {
      if (const std::size_t found = copyBlock(at); found != count) return found;
    }
    return copyBlock(count - sizeof(Block));
  }
  if (count >= 8) {
    if (const std::size_t found = copyWord(0); found != count) return found;
    return copyWord(count - 8);
  }
  std::size_t at = 0;
  for (; at < count; ++at) {
    const auto byte = static_cast<unsigned char>(from[at]);
    if (byte >= 9 && byte <= 13) break;
    to[at] = from[at];
  }
  return at;
}

}  // namespace

[[gnu::hot]] void RedirectedScreen::writeRun(std::string_view bytes) {
  // Each run without a byte 9 to 13 goes into the output's buffer as it is
  // found; the column counts every byte and wraps at 8 bits like the
  // counter it stands for.
  unsigned column = outputColumn_;
  const char* from = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::span<char> room = output_.room();
    const std::size_t most = std::min(left, room.size());
    const std::size_t run = copyUntilLineByte(room.data(), from, most);
    output_.filled(run);
    column += static_cast<unsigned>(run);
    from += run;
    left -= run;
    if (run == most) continue;
    const char byte = *from++;
    --left;
    if (byte == '\n' || byte == '\r') {
      output_.write("\r\n");
      column = 1;
    } else {
      output_.write(byte);
      // A tab counts as the spaces a reader's screen shows for it; 11 and
      // 12 start the count again.
      column = byte == '\t' ? ((column - 1) / 8 + 1) * 8 + 1 : 1;
    }
  }
  outputColumn_ = static_cast<std::uint8_t>(column);
}

}  // namespace quorvalist
