// The code page 437 glyphs, as UTF-8 and as code points.
#include "screen/code_page.hpp"

#include <algorithm>

namespace quorvalist {

namespace {

// Code page 437, the PC's own character set, control range included, so that
// every byte is a visible glyph and none reaches the terminal as a control.
constexpr char32_t codePage437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The bytes whose glyph has the East Asian width "A" in Unicode's
// EastAsianWidth.txt, a bit per byte, 32 bytes to a word.
constexpr std::uint32_t ambiguous[8] = {
    0xFF343AE8, 0x00000000, 0x00000000, 0x00000000, 0x00A62526, 0xFFFE39CF, 0xBFFFFFFF, 0x7DCFFFBF,
};

// Encodes each code point by its size. There is no four-byte form, as the largest entry in the
// table is 0x266B; an entry above 0xFFFF would need one. For 0x00C7, 0xC7 >> 6 is 3 and the low
// six bits are 7, which gives the bytes C3 87; 0x2500 gives E2 94 80.
constexpr GlyphTable makeGlyphs() {
  GlyphTable glyphs{};
  for (int i = 0; i < 256; ++i) {
    const char32_t c = codePage437[i];
    Glyph& g = glyphs[static_cast<std::size_t>(i)];
    if (c < 0x80) {
      g.bytes[0] = static_cast<char>(c);
      g.size = 1;
    } else if (c < 0x800) {
      g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      g.size = 2;
    } else {
      g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      g.size = 3;
    }
  }
  return glyphs;
}

// Built during compilation, so it is ready before any code runs, and utf8Glyphs can hand out a
// reference that stays valid.
constexpr GlyphTable glyphs = makeGlyphs();

// The result is one printable ASCII character for any input, which glyphsIn and oneCellGlyphs rely
// on to fill exactly one cell.
char standIn(char32_t codePoint) {
  // A letter with an accent reads as its letter; an arrow as the ASCII
  // character that points the same way.
  switch (codePoint) {
    case 0x00E0: case 0x00E1: case 0x00E2: case 0x00E4: case 0x00E5: return 'a';
    case 0x00E8: case 0x00E9: case 0x00EA: case 0x00EB: return 'e';
    case 0x00EC: case 0x00ED: case 0x00EE: case 0x00EF: return 'i';
    case 0x00F2: case 0x00F3: case 0x00F4: case 0x00F6: return 'o';
    case 0x00F9: case 0x00FA: case 0x00FB: case 0x00FC: return 'u';
    case 0x2191: return '^';
    case 0x2193: return 'v';
    case 0x2192: return '>';
    case 0x2190: return '<';
    default: break;
  }
  if (codePoint == 0x2500 || codePoint == 0x2550) return '-';
  if (codePoint == 0x2502 || codePoint == 0x2551) return '|';
  // The straight lines have to be tested before this range, which contains them: 0x2550 has
  // already returned "-", while the corner 0x2554 gets here and becomes "+".
  if (codePoint >= 0x2500 && codePoint <= 0x257F) return '+';
  if ((codePoint >= 0x2580 && codePoint <= 0x259F) || codePoint == 0x25A0 || codePoint == 0x25AC) return '#';
  return '?';
}

// An empty string is how a conversion says that the set lacks the character. The upper limit is
// the room in Glyph::bytes, so whatever passes can be copied there whole.
bool printableCharacter(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > Glyph{}.bytes.size()) return false;
  for (const char byte : bytes) {
    // Where char is signed, bytes from 0x80 would be negative and all count as below 0x20.
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || (value >= 0x7F && value <= 0x9F)) return false;
  }
  return true;
}

}  // namespace

const GlyphTable& utf8Glyphs() { return glyphs; }

GlyphTable glyphsIn(const std::function<std::string(char32_t)>& convert) {
  GlyphTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const char32_t codePoint = codePage437[byte];
    Glyph& glyph = table[byte];
    std::string bytes;
    // ASCII is never passed to `convert`, so the set is taken to share it. The table holds nothing
    // below 0x20, so no control code gets through here either.
    if (codePoint < 0x7F) {
      bytes.assign(1, static_cast<char>(codePoint));
    } else {
      bytes = convert(codePoint);
      if (!printableCharacter(bytes)) bytes.assign(1, standIn(codePoint));
    }
    std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
    glyph.size = static_cast<std::uint8_t>(bytes.size());
  }
  return table;
}

const GlyphTable& asciiGlyphs() {
  // The empty result fails printableCharacter for every code point asked about, which leads each
  // one to standIn. The table is built on the first call and kept.
  static const GlyphTable table = glyphsIn([](char32_t) { return std::string(); });
  return table;
}

GlyphTable terminalGlyphs(TerminalCapabilities& capabilities) {
  const TerminalTraits traits = capabilities.terminalTraits();
  // Tested before utf8, so while the answer is open the value of utf8 has no say.
  if (traits.utf8Unknown) return asciiGlyphs();
  if (traits.utf8) return utf8Glyphs();
  return glyphsIn([&capabilities](char32_t codePoint) { return capabilities.inTerminalCharacterSet(codePoint); });
}

GlyphTable oneCellGlyphs(const GlyphTable& glyphs) {
  GlyphTable table = glyphs;
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    if (!ambiguousWidth(static_cast<char>(byte))) continue;
    table[byte] = Glyph{};
    table[byte].bytes[0] = standIn(codePage437[byte]);
    table[byte].size = 1;
  }
  return table;
}

bool ambiguousWidth(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  // The shift binds tighter than the mask. Byte 196 is word 6, bit 4, which is set; byte 1 is word
  // 0, bit 1, which is clear.
  return (ambiguous[value / 32] >> (value % 32) & 1) != 0;
}

char32_t codePointOf(char byte) { return codePage437[static_cast<unsigned char>(byte)]; }

char cellByteOf(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<char>(codePoint);
  // Rare: only text that a command left on the console is read back.
  for (int i = 1; i < 256; ++i) {
    if (codePage437[i] == codePoint) return static_cast<char>(i);
  }
  // ConsoleWindowTerminal::takeBack notices this case by converting the byte back with codePointOf
  // and finding a different character.
  return '?';
}

}  // namespace quorvalist
