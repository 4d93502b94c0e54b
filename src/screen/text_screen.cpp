// The text screen's rules that every target shares: cursor, colours,
// clearing, the fit rule and the hand-over around a command.
#include "screen/text_screen.hpp"


#include "core/run_error.hpp"
#include "screen/byte_blocks.hpp"

namespace quorvalist {

TextScreen::TextScreen(Display& display, StandardOutput& output, Terminal* terminal)
    : display_(display),
      output_(output),
      terminal_(terminal),
      width_(display.width()),
      height_(display.height()) {
  // Taken over without writing: the cursor where the display has it; on the
  // last row it is taken as the row above.
  row_ = display.cursorRow();
  column_ = display.cursorColumn();
  if (row_ >= height_) row_ = height_ - 1;
  startShape_ = display.cursorShape();
}

[[gnu::hot]] bool TextScreen::storesPlainly(std::string_view bytes) {
  // Every byte that acts lies below 32: sixteen bytes at a time are looked
  // at for those (the last block overlapping bytes looked at), and only a
  // run that holds one is looked at byte by byte.
  static constexpr ByteRange belowSpace[] = {{0, 31}};
  bool lowByte = bytes.size() < blockSize;
  if (!lowByte) {
    for (std::size_t at = 0; !lowByte && at + blockSize < bytes.size(); at += blockSize) {
      lowByte = firstInRanges(bytes.data() + at, belowSpace) != blockSize;
    }
    lowByte = lowByte || firstInRanges(bytes.data() + bytes.size() - blockSize, belowSpace) != blockSize;
  }
  if (!lowByte) return true;
  for (const char byte : bytes) {
    if (isControl(static_cast<unsigned char>(byte))) return false;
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

void TextScreen::failIllegal() { throw RunError(5); }

[[gnu::hot]] void TextScreen::writeText(std::string_view text) {
  activate();
  const int column = textColumn();
  if (column != 1 &&
      (text.size() > 255 || static_cast<int>(text.size()) > width_ - column + 1)) {
    endLine();
  }
  writeChars(text);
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
