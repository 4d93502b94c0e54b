// The glyphs of the display's character set, as UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/terminal_capabilities.hpp"

namespace quorvalist {

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// A glyph for each cell byte, as a terminal is sent them.
using GlyphTable = std::array<Glyph, 256>;

// Every cell byte's code page 437 glyph, in UTF-8: byte 1 is ☺, 27 is ←,
// 127 is ⌂, 0 is a space. Never a control code.
const GlyphTable& utf8Glyphs();
// Every glyph in a character set other than UTF-8: the bytes `convert`
// gives for its code point, where they are one printable character to a
// terminal (no byte below 32, no 127 and none from 128 to 159, which such a
// terminal takes for control codes); else its ASCII stand-in: "+", "-" or
// "|" for a box-drawing shape, "#" for a block, the letter itself for a
// small letter with an accent (é is "e"), "^", "v", ">" or "<" for an
// arrow (↑↓→←), "?" for any other.
GlyphTable glyphsIn(const std::function<std::string(char32_t)>& convert);
// Every glyph beyond ASCII as its ASCII stand-in (as glyphsIn a set that
// has none of them): for a terminal that may take none but ASCII.
const GlyphTable& asciiGlyphs();
// The glyphs that the terminal on the standard output is sent, whether it
// is drawn on or takes plain text: UTF-8's, its own character set's, or,
// where the locale does not tell (TerminalTraits::utf8Unknown), ASCII's
// until the terminal does.
GlyphTable terminalGlyphs(TerminalCapabilities& capabilities);
// `glyphs` with every glyph of East Asian width "ambiguous" as its ASCII
// stand-in, for a terminal that draws those glyphs two cells wide: each
// then takes one cell, and none is drawn over by the next.
GlyphTable oneCellGlyphs(const GlyphTable& glyphs);
// True when the glyph of `byte` has the East Asian width "ambiguous": a
// terminal set up for East Asian text may draw it two cells wide.
bool ambiguousWidth(char byte);
// The same glyph as a Unicode code point; every one lies in the Basic
// Multilingual Plane, so it is one UTF-16 unit.
char32_t codePointOf(char byte);
// The cell byte whose glyph is `codePoint` (a space is byte 32); "?" for a
// character that code page 437 does not have.
char cellByteOf(char32_t codePoint);

}  // namespace quorvalist
