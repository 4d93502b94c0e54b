#include "console/system_console.hpp"

namespace quorvalist {

void SystemConsole::lineFeed() {
  // The teletype scrolls the whole screen, the last row included.
  if (display_.cursorRow() < display_.height()) {
    display_.setCursor(display_.cursorRow() + 1, display_.cursorColumn());
  } else {
    display_.scrollUp(1, display_.height(), 1, 7);
  }
}

void SystemConsole::write(std::string_view bytes) {
  if (terminal_ == nullptr) {
    output_.write(bytes);
    return;
  }
  for (char byte : bytes) {
    const int row = display_.cursorRow();
    const int column = display_.cursorColumn();
    switch (byte) {
      case '\r':
        display_.setCursor(row, 1);
        break;
      case '\n':
        lineFeed();
        break;
      case '\a':
        terminal_->beep(display_);
        break;
      case '\b':
        if (column > 1) display_.setCursor(row, column - 1);
        break;
      default: {
        // The character takes the colours already in its cell.
        display_.setCell(row, column, Cell{byte, display_.cell(row, column).attribute});
        if (column < display_.width()) {
          display_.setCursor(row, column + 1);
        } else {
          display_.setCursor(row, 1);
          lineFeed();
        }
      }
    }
  }
  // The report is shown at once: a key prompt or the end may follow.
  terminal_->present(display_);
}

}  // namespace quorvalist
