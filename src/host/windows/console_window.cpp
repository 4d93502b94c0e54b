// The Win32 console window of the standard output: its screen buffer's
// cells, its window in that buffer, and its cursor.
#include "host/console_window.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "host/windows/break_handler.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

// The shape that the DOS display shows as its normal underline.
constexpr DWORD underlineSize = 25;

// What the window shows goes up into the buffer above it, as a terminal's
// screen goes into its history: the window moves down by its own height,
// and where the buffer has no room below, its content first moves up. A
// buffer no taller than its window has no room for it.
void keepWindowContent(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO& info) {
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int rows = info.dwSize.Y;
  if (height <= 0 || rows <= height) return;
  int top = info.srWindow.Top + height;
  if (const int past = top + height - rows; past > 0) {
    // The rows from `past` down move to the top (Wine's console refuses a
    // destination outside the buffer), and those they leave are blanked.
    const SMALL_RECT moved{0, static_cast<SHORT>(past), static_cast<SHORT>(info.dwSize.X - 1),
                           static_cast<SHORT>(rows - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    if (!ScrollConsoleScreenBufferW(console, &moved, nullptr, COORD{0, 0}, &blank)) return;
    top -= past;
  }
  const SMALL_RECT window{info.srWindow.Left, static_cast<SHORT>(top), info.srWindow.Right,
                          static_cast<SHORT>(top + height - 1)};
  // The cursor first: a console keeps the cursor in its window.
  SetConsoleCursorPosition(console, COORD{info.srWindow.Left, static_cast<SHORT>(top)});
  if (SetConsoleWindowInfo(console, TRUE, &window)) info.srWindow = window;
}

class HostConsoleWindow final : public ConsoleWindow {
 public:
  explicit HostConsoleWindow(HANDLE console) : console_(console) {}
  HostConsoleWindow(const HostConsoleWindow&) = delete;
  HostConsoleWindow& operator=(const HostConsoleWindow&) = delete;
  ~HostConsoleWindow() override { release(); }

  void hold() override {
    if (held_) return;
    held_ = true;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console_, &info)) {
      keepWindowContent(console_, info);
      left_ = info.srWindow.Left;
      top_ = info.srWindow.Top;
    }
    CONSOLE_CURSOR_INFO cursor{};
    // A cursor switched off at the start comes back in its shape, shown.
    if (GetConsoleCursorInfo(console_, &cursor)) usualSize_ = cursor.dwSize;
    breakState.cursorSize.store(usualSize_, std::memory_order_relaxed);
    breakState.cursorConsole.store(console_, std::memory_order_release);
    setBreakHandler();
  }

  void release() override {
    if (!held_) return;
    held_ = false;
    setCursor(ConsoleCursor::usual);
    breakState.cursorConsole.store(nullptr, std::memory_order_release);
    clearBreakHandler();
  }

  std::optional<ConsoleExtent> extent() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console_, &info)) return {};
    return ConsoleExtent{std::min<int>(info.srWindow.Bottom, info.dwSize.Y - 1) - top_ + 1,
                         std::min<int>(info.srWindow.Right, info.dwSize.X - 1) - left_ + 1};
  }

  void write(int row, int column, std::span<const ConsoleCell> cells) override {
    if (cells.empty()) return;
    run_.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      run_[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].unit);
      run_[i].Attributes = cells[i].attribute;
    }
    const auto y = static_cast<SHORT>(top_ + row - 1);
    SMALL_RECT area{static_cast<SHORT>(left_ + column - 1), y,
                    static_cast<SHORT>(left_ + column - 1 + static_cast<int>(cells.size()) - 1), y};
    WriteConsoleOutputW(console_, run_.data(), COORD{static_cast<SHORT>(cells.size()), 1}, COORD{0, 0},
                        &area);
  }

  bool scroll(int top, int bottom, int columns, int lines, std::uint16_t fill) override {
    const auto left = static_cast<SHORT>(left_);
    const auto right = static_cast<SHORT>(left_ + columns - 1);
    const SMALL_RECT source{left, static_cast<SHORT>(top_ + top - 1 + lines), right,
                            static_cast<SHORT>(top_ + bottom - 1)};
    const SMALL_RECT window{left, static_cast<SHORT>(top_ + top - 1), right,
                            static_cast<SHORT>(top_ + bottom - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = fill;
    return ScrollConsoleScreenBufferW(console_, &source, &window,
                                      COORD{left, static_cast<SHORT>(top_ + top - 1)}, &blank) != 0;
  }

  void placeCursor(int row, int column) override {
    SetConsoleCursorPosition(console_, COORD{static_cast<SHORT>(left_ + column - 1),
                                             static_cast<SHORT>(top_ + row - 1)});
  }

  void setCursor(ConsoleCursor cursor) override {
    const CONSOLE_CURSOR_INFO info{cursor == ConsoleCursor::underline ? underlineSize : usualSize_,
                                   cursor == ConsoleCursor::hidden ? FALSE : TRUE};
    SetConsoleCursorInfo(console_, &info);
  }

  void ringBell() override {
    // The console sounds a bell character and does not write it.
    DWORD written = 0;
    WriteConsoleW(console_, L"\a", 1, &written, nullptr);
  }

  std::optional<ConsolePlace> follow() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console_, &info)) return {};
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    return ConsolePlace{info.dwCursorPosition.Y - top_ + 1, info.dwCursorPosition.X - left_ + 1};
  }

  bool read(int columns, std::span<ConsoleCell> cells) override {
    if (columns <= 0 || cells.empty()) return false;
    const int rows = static_cast<int>(cells.size()) / columns;
    std::vector<CHAR_INFO> in(static_cast<std::size_t>(rows * columns));
    SMALL_RECT area{static_cast<SHORT>(left_), static_cast<SHORT>(top_),
                    static_cast<SHORT>(left_ + columns - 1), static_cast<SHORT>(top_ + rows - 1)};
    if (!ReadConsoleOutputW(console_, in.data(), COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                            COORD{0, 0}, &area)) {
      return false;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
      cells[i] = {static_cast<char16_t>(in[i].Char.UnicodeChar), in[i].Attributes};
    }
    return true;
  }

 private:
  HANDLE console_;
  bool held_ = false;
  int left_ = 0;  // the corner in the screen buffer
  int top_ = 0;
  DWORD usualSize_ = underlineSize;
  std::vector<CHAR_INFO> run_;  // one write's cells, kept for the next frame's
};

}  // namespace

std::unique_ptr<ConsoleWindow> windows::openConsoleWindow() {
  return std::make_unique<HostConsoleWindow>(standardOutput());
}

}  // namespace quorvalist
