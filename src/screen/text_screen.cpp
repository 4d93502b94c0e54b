// The text screen's rules: cursor, colours and what each byte does.
#include "screen/text_screen.hpp"

#include <cstring>

#include "core/run_error.hpp"

namespace quorvalist {

namespace {

// The bytes with an action of their own; every other byte is printable.
constexpr bool isControl(unsigned char byte) {
  return byte == 7 || byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 ||
         (byte >= 28 && byte <= 31);
}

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

TextScreen::TextScreen(Display& display, StandardOutput& output, Terminal* terminal,
                       bool outputRedirected, const GlyphTable* plainGlyphs)
    : display_(display),
      output_(output),
      terminal_(terminal),
      outputRedirected_(outputRedirected),
      plainGlyphs_(plainGlyphs),
      width_(display.width()),
      height_(display.height()) {
  // Taken over without writing: the cursor where the display has it; on the
  // last row it is taken as the row above.
  row_ = display.cursorRow();
  column_ = display.cursorColumn();
  if (row_ >= height_) row_ = height_ - 1;
  startShape_ = display.cursorShape();
}

bool TextScreen::storesPlainly(std::string_view bytes) {
  // Eight bytes at a time while none is below 32, where every byte with
  // an action lies; only a word with such a byte is looked at byte by byte.
  constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if (((word - ones * 32) & ~word & ones * 128) == 0) continue;
    for (std::size_t i = at; i < at + 8; ++i) {
      if (isControl(static_cast<unsigned char>(bytes[i]))) return false;
    }
  }
  for (; at < bytes.size(); ++at) {
    if (isControl(static_cast<unsigned char>(bytes[at]))) return false;
  }
  return true;
}

void TextScreen::activateNow() {
  active_ = true;
  // The cursor stays hidden from the first operation to the end. There is
  // no display mode or palette to set on a terminal.
  display_.setCursorVisible(false);
}

void TextScreen::clear() {
  activate();
  display_.scrollUp(1, height_ - 1, 0, attribute_);
  display_.fillRow(height_, attribute_);
  row_ = 1;
  column_ = 1;
  syncCursor();
  presentWhenDue();
}

void TextScreen::setForeground(std::int16_t colour) {
  activate();
  if (colour < 0 || colour > 31) throw RunError(5);
  foreground_ = colour;
  attribute_ = static_cast<std::uint8_t>(((background_ & 7) << 4) | (colour >= 16 ? 128 : 0) |
                                         (colour & 15));
  // No border colour to set on a terminal.
}

void TextScreen::placeCursor(std::int16_t row, std::int16_t column) {
  activate();
  if (row < 1 || row > height_ || column < 1 || column > width_) throw RunError(5);
  row_ = row;
  column_ = column;
  syncCursor();
}

void TextScreen::writeText(std::string_view text) {
  activate();
  const int column = outputRedirected_ ? outputColumn_ : column_;
  if (column != 1 &&
      (text.size() > 255 || static_cast<int>(text.size()) > width_ - column + 1)) {
    endLine();
  }
  writeChars(text);
}

void TextScreen::writeChar(char byte) {
  activate();
  if (outputRedirected_) {
    redirectRun(std::string_view(&byte, 1));
  } else if (isControl(static_cast<unsigned char>(byte))) {
    control(static_cast<unsigned char>(byte));
  } else {
    store(byte);
    syncCursor();
  }
}

void TextScreen::writeChars(std::string_view bytes) {
  activate();
  if (outputRedirected_) {
    redirectRun(bytes);
    return;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (isControl(byte)) {
      control(byte);
      ++at;
      continue;
    }
    if (column_ > width_) endLine();
    // A run of printable bytes goes into the row as one block.
    Cell* cell = display_.rowAt(row_, column_);
    const std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    std::size_t stored = 0;
    while (stored < room && at < bytes.size() && !isControl(static_cast<unsigned char>(bytes[at]))) {
      cell[stored++] = Cell{bytes[at++], attribute_};
    }
    column_ += static_cast<int>(stored);
  }
  syncCursor();
}

void TextScreen::redirectRun(std::string_view bytes) {
  if (plainGlyphs_ != nullptr) {
    plainRun(bytes);
    return;
  }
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

void TextScreen::plainRun(std::string_view bytes) {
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
        output_.write((*plainGlyphs_)[static_cast<unsigned char>(byte)].text());
        ++column;
        break;
    }
  }
  outputColumn_ = static_cast<std::uint8_t>(column);
}

void TextScreen::store(char byte) {
  if (column_ > width_) endLine();
  display_.setCell(row_, column_, Cell{byte, attribute_});
  ++column_;
}

void TextScreen::control(unsigned char byte) {
  const int regionLast = height_ - 1;
  const bool inRegion = row_ <= regionLast;
  switch (byte) {
    case 7:
      if (terminal_ != nullptr) terminal_->ringBell();
      break;
    case 9:
      do {
        store(' ');
      } while ((column_ - 1) % 8 != 0 && column_ <= width_);
      break;
    case 10:
    case 13:
      endLine();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear();
      break;
    case 28:
      if (column_ >= width_) {
        if (inRegion && row_ < regionLast) {
          ++row_;
          column_ = 1;
        } else {
          column_ = width_;
        }
      } else {
        ++column_;
      }
      break;
    case 29:
      if (column_ <= 1) {
        if (inRegion && row_ > 1) {
          --row_;
          column_ = width_;
        }
      } else {
        --column_;
      }
      break;
    case 30:
      if (inRegion && row_ > 1) --row_;
      break;
    case 31:
      if (inRegion && row_ < regionLast) ++row_;
      break;
    default:
      break;
  }
  syncCursor();
}

void TextScreen::endLine() {
  activate();
  if (outputRedirected_) {
    redirectRun("\r");
    return;
  }
  column_ = 1;
  if (row_ >= height_) row_ = height_ - 1;
  if (row_ == height_ - 1) {
    display_.scrollUp(1, height_ - 1, 1, attribute_);
  } else {
    ++row_;
  }
  syncCursor();
  presentWhenDue();
}

void TextScreen::handOver() {
  activate();
  syncCursor();
  display_.setCursorShape(CursorShape::underline);
  display_.setCursorVisible(true);
  output_.flush();
  if (terminal_ != nullptr) terminal_->handOver(display_);
}

void TextScreen::takeBack() {
  if (terminal_ != nullptr) terminal_->takeBack(display_);
  row_ = display_.cursorRow();
  column_ = display_.cursorColumn();
  display_.setCursorVisible(false);
  if (row_ == height_) endLine();
  syncCursor();
}

void TextScreen::followConsoleLineEnd() {
  // The console keeps its own cursor, which may have wrapped a long line
  // or scrolled the whole screen from the last row: the next output, and
  // the cursor at the end, stand where it left off.
  if (terminal_ != nullptr) {
    row_ = display_.cursorRow();
    column_ = display_.cursorColumn();
    return;
  }
  column_ = 1;
  if (row_ >= height_) {
    row_ = height_ - 1;
  } else if (row_ < height_ - 1) {
    ++row_;
  }
  syncCursor();
}

void TextScreen::finish() {
  syncCursor();
  display_.setCursorShape(startShape_);
  display_.setCursorVisible(true);
  if (terminal_ != nullptr) terminal_->finish(display_);
  output_.flush();
}

}  // namespace quorvalist
