// The glyphs of the display's character set, as UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvalist {

struct Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// The code page 437 glyph of a cell byte, in UTF-8: byte 1 is ☺, 27 is ←,
// 127 is ⌂, 0 is a space. Never a control code.
const Glyph& glyphOf(char byte);
// The same glyph as a Unicode code point; every one lies in the Basic
// Multilingual Plane, so it is one UTF-16 unit.
char32_t codePointOf(char byte);
// The cell byte whose glyph is `codePoint` (a space is byte 32); "?" for a
// character that code page 437 does not have.
char cellByteOf(char32_t codePoint);

}  // namespace quorvalist
