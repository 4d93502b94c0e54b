#include "screen/system_console.hpp"

namespace quorvalist {

void SystemConsole::lineFeed() {
  // The teletype scrolls the whole screen, the last row included.
  if (display_.cursorRow() < display_.height()) {
    display_.setCursor(display_.cursorRow() + 1, display_.cursorColumn());
  } else {
    display_.scrollUp(1, display_.height(), 1, 7);
  }
}

void SystemConsole::put(char byte) {
  const int row = display_.cursorRow();
  const int column = display_.cursorColumn();
  // The character takes the colours already in its cell.
  display_.setCell(row, column, Cell{byte, display_.cell(row, column).attribute});
  if (column < display_.width()) {
    display_.setCursor(row, column + 1);
  } else {
    display_.setCursor(row, 1);
    lineFeed();
  }
}

void SystemConsole::teletype(std::string_view bytes) {
  for (char byte : bytes) {
    switch (byte) {
      case '\r':
        display_.setCursor(display_.cursorRow(), 1);
        break;
      case '\n':
        lineFeed();
        break;
      case '\a':
        terminal_->ringBell();
        break;
      case '\b':
        if (display_.cursorColumn() > 1) {
          display_.setCursor(display_.cursorRow(), display_.cursorColumn() - 1);
        }
        break;
      case '\t':
        // Spaces to the next tab stop, one every eight columns.
        do {
          put(' ');
        } while ((display_.cursorColumn() - 1) % 8 != 0);
        break;
      default:
        put(byte);
    }
  }
}

void SystemConsole::show(std::string_view bytes, bool now) {
  if (terminal_ == nullptr) {
    output_.write(bytes);
    return;
  }
  teletype(bytes);
  if (now) {
    terminal_->present(display_);
  } else {
    terminal_->presentWhenDue(display_);
  }
}

void SystemConsole::write(std::string_view bytes) { show(bytes, true); }

void SystemConsole::commandOutput(std::string_view bytes) { show(bytes, false); }

void SystemConsole::redraw() {
  if (terminal_ != nullptr) terminal_->present(display_);
}

}  // namespace quorvalist
