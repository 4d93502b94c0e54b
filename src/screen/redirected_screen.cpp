// The text screen's bytes, unchanged, to a redirected standard output.
#include "screen/redirected_screen.hpp"

#include <cstdint>
#include <cstring>

namespace quorvalist {

namespace {

// True when one of the eight bytes at `bytes` is 9 to 13, found for the
// eight at once: the redirected text is scanned for them whole.
bool holdsByte9To13(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
  const std::uint64_t low = word & ones * 127;
  // A byte below 128 that is above 8 and below 14 keeps its top bit.
  return ((ones * (127 + 14) - low) & ~word & (low + ones * (127 - 8)) & ones * 128) != 0;
}

}  // namespace

void RedirectedScreen::writeRun(std::string_view bytes) {
  // Runs without line-end bytes go out whole; the column counts every byte
  // and wraps at 8 bits like the counter it stands for.
  unsigned column = outputColumn_;
  std::size_t start = 0;
  std::size_t at = 0;
  const auto ordinary = [](char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value > 13 || value < 9;
  };
  while (at < bytes.size()) {
    const std::size_t run = at;
    while (at + 8 <= bytes.size() && !holdsByte9To13(bytes.data() + at)) at += 8;
    while (at < bytes.size() && ordinary(bytes[at])) ++at;
    column += static_cast<unsigned>(at - run);
    if (at == bytes.size()) break;
    const char byte = bytes[at];
    if (byte == '\n' || byte == '\r') {
      output_.write(bytes.substr(start, at - start));
      output_.write("\r\n");
      column = 1;
      start = at + 1;
    } else if (byte == '\t') {
      // A tab counts as the spaces a reader's screen shows for it.
      column = ((column - 1) / 8 + 1) * 8 + 1;
    } else {
      column = 1;  // 11 and 12
    }
    ++at;
  }
  output_.write(bytes.substr(start));
  outputColumn_ = static_cast<std::uint8_t>(column);
}

}  // namespace quorvalist
