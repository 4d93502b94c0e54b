// The system console's teletype onto the display, or the standard output.
#include "screen/system_console.hpp"

#include <algorithm>
#include <array>

namespace quorvalist {

void SystemConsole::lineFeed() {
  // The teletype scrolls the whole screen, the last row included.
  if (display_.cursorRow() < display_.height()) {
    display_.setCursor(display_.cursorRow() + 1, display_.cursorColumn());
  } else {
    display_.scrollUp(1, display_.height(), 1, 7);
  }
}

namespace {

// The bytes the teletype acts on instead of putting them on the screen.
constexpr std::array<bool, 256> actedOn = [] {
  std::array<bool, 256> table{};
  for (unsigned char byte : {'\r', '\n', '\a', '\b', '\t'}) table[byte] = true;
  return table;
}();

bool actsOn(char byte) { return actedOn[static_cast<unsigned char>(byte)]; }

}  // namespace

std::size_t SystemConsole::putRun(std::string_view bytes) {
  const int row = display_.cursorRow();
  const int column = display_.cursorColumn();
  const std::size_t room = static_cast<std::size_t>(display_.width() - column + 1);
  Cell* cells = display_.rowAt(row, column);
  const std::size_t most = std::min(room, bytes.size());
  std::size_t count = 0;
  // Each character takes the colours already in its cell.
  for (; count < most && !actsOn(bytes[count]); ++count) cells[count].byte = bytes[count];
  if (count < room) {
    display_.setCursor(row, column + static_cast<int>(count));
  } else {
    display_.setCursor(row, 1);
    lineFeed();
  }
  return count;
}

void SystemConsole::put(char byte) { putRun(std::string_view(&byte, 1)); }

void SystemConsole::teletype(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const char byte = bytes[at];
    if (!actsOn(byte)) {
      // As many as the cursor's row takes, at once.
      at += putRun(bytes.substr(at));
      continue;
    }
    ++at;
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
    }
  }
}

void SystemConsole::show(std::string_view bytes, bool now) {
  if (terminal_ == nullptr) {
    // At once: a key prompt at a terminal that is not drawn on must stand
    // there before the key is awaited.
    output_.write(bytes);
    output_.flush();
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
