// The display drawn into the Win32 console window's cells.
#include "screen/windows_console.hpp"

#include <windows.h>

#include <algorithm>

#include "screen/code_page.hpp"

namespace quorvalist {

namespace {

// The cursor as the user had it, for the break handler too: Windows calls
// console control handlers on a thread of their own.
HANDLE restoreConsole = INVALID_HANDLE_VALUE;
CONSOLE_CURSOR_INFO startCursor{25, TRUE};

// The shape that the DOS display shows as its normal underline.
constexpr DWORD underlineSize = 25;

BOOL WINAPI restoreOnBreak(DWORD) {
  SetConsoleCursorInfo(restoreConsole, &startCursor);
  return FALSE;  // then the usual effect: the program ends
}

// How much of the display the window shows from its corner at (top, left).
struct Room {
  int rows = 0;
  int columns = 0;
};

Room roomFor(HANDLE console, int top, int left, const Display& display) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return {display.height(), display.width()};
  // Never past the window as it is now, nor past the buffer.
  const int rows = std::min<int>(info.srWindow.Bottom, info.dwSize.Y - 1) - top + 1;
  const int columns = std::min<int>(info.srWindow.Right, info.dwSize.X - 1) - left + 1;
  return {std::clamp(rows, 0, display.height()), std::clamp(columns, 0, display.width())};
}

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

}  // namespace

WindowsConsole::WindowsConsole(void* console, Clock& clock) : console_(console), clock_(clock) {}

WindowsConsole::~WindowsConsole() {
  if (started_ && !finished_) {
    SetConsoleCursorInfo(console_, &startCursor);
    SetConsoleCtrlHandler(restoreOnBreak, FALSE);
  }
}

void WindowsConsole::start() {
  started_ = true;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console_, &info)) {
    keepWindowContent(console_, info);
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
  }
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(console_, &cursor)) {
    // A cursor switched off at start comes back in its shape, shown.
    startCursor = {cursor.dwSize, TRUE};
  }
  restoreConsole = console_;
  SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  cursorShown_ = true;
  setCursorVisible(false);
}

void WindowsConsole::setCursorVisible(bool visible) {
  if (visible == cursorShown_) return;
  CONSOLE_CURSOR_INFO cursor{startCursor.dwSize, visible ? TRUE : FALSE};
  SetConsoleCursorInfo(console_, &cursor);
  cursorShown_ = visible;
}

void WindowsConsole::placeCursor(const Display& display, int rows, int columns) {
  if (rows == 0 || columns == 0) {
    setCursorVisible(false);
    return;
  }
  // Hidden or not, the console's cursor stands where the display's does:
  // the key prompt, a break and the end leave it after the last text.
  const int row = std::clamp(display.cursorRow() - view_ + 1, 1, rows);
  const int column = std::min(display.cursorColumn(), columns);
  if (row != cursorRow_ || column != cursorColumn_) {
    SetConsoleCursorPosition(console_, COORD{static_cast<SHORT>(left_ + column - 1),
                                             static_cast<SHORT>(top_ + row - 1)});
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  setCursorVisible(display.cursorVisible());
}

void WindowsConsole::applyScrolls(const Display& display, int rows, int columns) {
  const std::uint64_t count = display.scrollCount();
  // More than the display keeps: the next frame draws the cells instead.
  if (count - scrollsApplied_ > Display::scrollsKept) scrollsApplied_ = count;
  for (; scrollsApplied_ < count; ++scrollsApplied_) {
    const Scroll& scroll = display.scroll(scrollsApplied_);
    const int bottom = std::min(scroll.bottom, rows);
    if (scroll.top > bottom || columns == 0) continue;
    const int lines = scroll.lines;
    const auto fill = static_cast<std::uint16_t>(scroll.fill & 0x7F);
    // The rows below the first `lines` move up within the window's rows
    // top..bottom, and those they leave take the fill. A blanked window is
    // drawn as cells: Wine's console refuses a destination outside its buffer.
    bool moved = false;
    if (lines > 0 && scroll.top + lines <= bottom) {
      const auto left = static_cast<SHORT>(left_);
      const auto right = static_cast<SHORT>(left_ + columns - 1);
      const SMALL_RECT source{left, static_cast<SHORT>(top_ + scroll.top - 1 + lines), right,
                              static_cast<SHORT>(top_ + bottom - 1)};
      const SMALL_RECT window{left, static_cast<SHORT>(top_ + scroll.top - 1), right,
                              static_cast<SHORT>(top_ + bottom - 1)};
      CHAR_INFO blank{};
      blank.Char.UnicodeChar = L' ';
      blank.Attributes = fill;
      moved = ScrollConsoleScreenBufferW(console_, &source, &window,
                                         COORD{left, static_cast<SHORT>(top_ + scroll.top - 1)},
                                         &blank) != 0;
    }
    for (int row = scroll.top; row <= bottom; ++row) {
      Shown* to = &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
      if (!moved) {
        // Blanked, or not moved by Wine: these rows are drawn anew.
        std::fill(to, to + columns, Shown{});
      } else if (row + lines <= bottom) {
        const Shown* from = to + static_cast<std::ptrdiff_t>(lines) * shownWidth_;
        std::copy(from, from + columns, to);
      } else {
        std::fill(to, to + columns, Shown{u' ', fill});
      }
    }
  }
}

void WindowsConsole::present(const Display& display) {
  if (finished_) return;
  if (!started_) start();
  clock_.frameShown();

  const std::size_t cells = static_cast<std::size_t>(display.width() * display.height());
  if (shownWidth_ != display.width() || shown_.size() != cells) {
    shown_.assign(cells, Shown{});
    shownWidth_ = display.width();
  }
  const Room room = roomFor(console_, top_, left_, display);
  // A window shorter than the display shows the rows around the cursor, as
  // a terminal does; when they change, every cell is drawn again. Scrolls
  // that reach rows outside the window cannot be made in it: the rows are
  // drawn instead.
  int view = std::clamp(view_, 1, std::max(1, display.height() - room.rows + 1));
  if (room.rows > 0 && display.cursorRow() < view) view = display.cursorRow();
  if (room.rows > 0 && display.cursorRow() > view + room.rows - 1) {
    view = display.cursorRow() - room.rows + 1;
  }
  if (view != view_ || (room.rows < display.height() && scrollsApplied_ != display.scrollCount())) {
    view_ = view;
    shown_.assign(shown_.size(), Shown{});
    scrollsApplied_ = display.scrollCount();
  }
  applyScrolls(display, room.rows, room.columns);
  std::vector<CHAR_INFO> run(static_cast<std::size_t>(room.columns));
  for (int line = 1; line <= room.rows; ++line) {
    const int row = view_ + line - 1;
    Shown* shown = &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
    // One write per row: from its first changed cell to its last.
    int first = 0;
    int last = 0;
    for (int column = 1; column <= room.columns; ++column) {
      const Cell& cell = display.cell(row, column);
      const Shown now{static_cast<char16_t>(codePointOf(cell.byte)),
                      static_cast<std::uint16_t>(cell.attribute & 0x7F)};
      if (shown[column - 1].unit == now.unit && shown[column - 1].attribute == now.attribute) {
        continue;
      }
      if (first == 0) first = column;
      last = column;
      shown[column - 1] = now;
    }
    if (first == 0) continue;
    for (int column = first; column <= last; ++column) {
      CHAR_INFO& out = run[static_cast<std::size_t>(column - first)];
      out.Char.UnicodeChar = static_cast<WCHAR>(shown[column - 1].unit);
      // The console's attribute is the PC's, but bit 7 brightens the
      // background there; the console has no blink, so it is dropped.
      out.Attributes = shown[column - 1].attribute;
    }
    SMALL_RECT area{static_cast<SHORT>(left_ + first - 1), static_cast<SHORT>(top_ + line - 1),
                    static_cast<SHORT>(left_ + last - 1), static_cast<SHORT>(top_ + line - 1)};
    WriteConsoleOutputW(console_, run.data(), COORD{static_cast<SHORT>(last - first + 1), 1},
                        COORD{0, 0}, &area);
  }
  placeCursor(display, room.rows, room.columns);
  if (bellPending_) {
    // The console sounds a bell character and does not write it.
    DWORD written = 0;
    WriteConsoleW(console_, L"\a", 1, &written, nullptr);
    bellPending_ = false;
  }
}

void WindowsConsole::presentWhenDue(const Display& display) {
  if (!started_ || clock_.frameDue()) present(display);
}

void WindowsConsole::handOver(const Display& display) {
  present(display);
  CONSOLE_CURSOR_INFO cursor{
      display.cursorShape() == CursorShape::underline ? underlineSize : startCursor.dwSize, TRUE};
  SetConsoleCursorInfo(console_, &cursor);
  cursorShown_ = true;
}

void WindowsConsole::takeBack(Display& display) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console_, &info)) {
    // Nothing known of what the command did: the next frame paints it all.
    shown_.assign(shown_.size(), Shown{});
    setCursorVisible(false);
    return;
  }
  // The window may have followed the command's output down the buffer; the
  // screen is the window where it is now.
  left_ = info.srWindow.Left;
  top_ = info.srWindow.Top;
  const Room room = roomFor(console_, top_, left_, display);
  shown_.assign(shown_.size(), Shown{});
  if (room.rows > 0 && room.columns > 0) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(room.rows * room.columns));
    SMALL_RECT area{static_cast<SHORT>(left_), static_cast<SHORT>(top_),
                    static_cast<SHORT>(left_ + room.columns - 1),
                    static_cast<SHORT>(top_ + room.rows - 1)};
    if (ReadConsoleOutputW(console_, cells.data(),
                           COORD{static_cast<SHORT>(room.columns), static_cast<SHORT>(room.rows)},
                           COORD{0, 0}, &area)) {
      for (int line = 1; line <= room.rows; ++line) {
        const int row = view_ + line - 1;
        for (int column = 1; column <= room.columns; ++column) {
          const CHAR_INFO& in = cells[static_cast<std::size_t>((line - 1) * room.columns + column - 1)];
          const Cell cell{cellByteOf(in.Char.UnicodeChar), static_cast<std::uint8_t>(in.Attributes)};
          display.setCell(row, column, cell);
          // What the command drew is shown as it is; only the glyphs that
          // code page 437 lacks are drawn again, as "?".
          if (codePointOf(cell.byte) == in.Char.UnicodeChar) {
            shown_[static_cast<std::size_t>((row - 1) * shownWidth_ + column - 1)] = {
                in.Char.UnicodeChar, static_cast<std::uint16_t>(in.Attributes & 0x7F)};
          }
        }
      }
    }
  }
  display.setCursor(std::clamp(info.dwCursorPosition.Y - top_ + view_, 1, display.height()),
                    std::clamp(info.dwCursorPosition.X - left_ + 1, 1, display.width()));
  cursorRow_ = display.cursorRow();
  cursorColumn_ = display.cursorColumn();
  cursorShown_ = true;
  setCursorVisible(false);
}

void WindowsConsole::finish(const Display& display) {
  present(display);
  if (finished_) return;
  SetConsoleCursorInfo(console_, &startCursor);
  cursorShown_ = true;
  SetConsoleCtrlHandler(restoreOnBreak, FALSE);
  finished_ = true;
}

}  // namespace quorvalist
