// The text screen's bytes, unchanged, to a redirected standard output.
#include "screen/redirected_screen.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "screen/byte_blocks.hpp"

namespace quorvalist {

namespace {

// Copies from `from` into `to` up to `count` bytes, as far as the first byte
// 9 to 13, and says how many come before it (`count` when none is there).
// Sixteen bytes at a time: they are stored whole and then looked at, so
// that the run before such a byte is copied in the same pass that finds it;
// the bytes stored after it are not counted, and are written over next.
// The last block overlaps bytes already looked at, which hold none.
std::size_t copyUntilLineByte(char* to, const char* from, std::size_t count) {
  static constexpr ByteRange lineBytes[] = {{9, 13}};
  const auto copyBlock = [&](std::size_t at) {
    std::memcpy(to + at, from + at, blockSize);
    const std::size_t found = firstInRanges(from + at, lineBytes);
    return found == blockSize ? count : at + found;
  };
  if (count >= blockSize) {
    for (std::size_t at = 0; at + blockSize < count; at += blockSize) {
      if (const std::size_t found = copyBlock(at); found != count) return found;
    }
    return copyBlock(count - blockSize);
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
