// The text screen's bytes as glyphs, to a terminal that takes plain text.
#include "screen/plain_screen.hpp"

namespace quorvalist {

void PlainScreen::writeRun(std::string_view bytes) {
  // A terminal that takes no escape sequence still acts on control bytes:
  // a board's bytes reach it only as glyphs, and the screen's control
  // actions only as far as a terminal written line by line can follow
  // them. Columns count cells, one per byte, whatever a glyph's size.
  unsigned column = outputColumn_;
  for (const char byte : bytes) {
    switch (static_cast<unsigned char>(byte)) {
      case 7:
        output_.write('\a');
        break;
      case 9: {
        // Spaces to the next tab column, at least one, as on the screen.
        const unsigned spaces = 8 - (column + 7) % 8;
        output_.write(std::string_view("        ", spaces));
        column += spaces;
        break;
      }
      case 10:
      case 11:
      case 12:
      case 13:
        // A line end; home (11) and clear (12) cannot go back over what a
        // terminal written line by line has shown, so they start a new line.
        output_.write("\r\n");
        column = 1;
        break;
      case 28:
      case 29:
      case 30:
      case 31:
        // Cursor moves: such a terminal has no cursor to move.
        break;
      default:
        output_.write(glyphs_[static_cast<unsigned char>(byte)].text());
        ++column;
        break;
    }
  }
  outputColumn_ = static_cast<std::uint8_t>(column);
}

}  // namespace quorvalist
