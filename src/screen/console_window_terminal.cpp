// The display drawn into a console window's cells.
#include "screen/console_window_terminal.hpp"

#include <algorithm>

#include "screen/code_page.hpp"

namespace quorvalist {

namespace {

// A cell of no attribute byte the display has: never equal to one it shows.
constexpr ConsoleCell unknown{0, 0xFFFF};

}  // namespace

ConsoleWindowTerminal::ConsoleWindowTerminal(std::unique_ptr<ConsoleWindow> window, FramePace& pace)
    : window_(std::move(window)), pace_(pace) {}

void ConsoleWindowTerminal::start() {
  started_ = true;
  window_->hold();
  cursorShown_ = true;
  setCursorVisible(false);
}

ConsoleCell* ConsoleWindowTerminal::shownRow(int row) {
  return &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
}

ConsoleExtent ConsoleWindowTerminal::room(const Display& display) {
  const std::optional<ConsoleExtent> extent = window_->extent();
  if (!extent) return {display.height(), display.width()};
  return {std::clamp(extent->rows, 0, display.height()), std::clamp(extent->columns, 0, display.width())};
}

void ConsoleWindowTerminal::setCursorVisible(bool visible) {
  if (visible == cursorShown_) return;
  window_->setCursor(visible ? ConsoleCursor::usual : ConsoleCursor::hidden);
  cursorShown_ = visible;
}

void ConsoleWindowTerminal::placeCursor(const Display& display, int rows, int columns) {
  if (rows == 0 || columns == 0) {
    setCursorVisible(false);
    return;
  }
  // Hidden or not, the window's cursor stands where the display's does:
  // the key prompt, a break and the end leave it after the last text.
  const int row = std::clamp(display.cursorRow() - view_ + 1, 1, rows);
  const int column = std::min(display.cursorColumn(), columns);
  if (row != cursorRow_ || column != cursorColumn_) {
    window_->placeCursor(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  setCursorVisible(display.cursorVisible());
}

void ConsoleWindowTerminal::applyScrolls(const Display& display, int rows, int columns) {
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
    const bool moved =
        lines > 0 && scroll.top + lines <= bottom && window_->scroll(scroll.top, bottom, columns, lines, fill);
    for (int row = scroll.top; row <= bottom; ++row) {
      ConsoleCell* to = shownRow(row);
      if (!moved) {
        // Blanked, or not moved by the window: these rows are drawn anew.
        std::fill(to, to + columns, unknown);
      } else if (row + lines <= bottom) {
        const ConsoleCell* from = to + static_cast<std::ptrdiff_t>(lines) * shownWidth_;
        std::copy(from, from + columns, to);
      } else {
        std::fill(to, to + columns, ConsoleCell{u' ', fill});
      }
    }
  }
}

void ConsoleWindowTerminal::present(const Display& display) {
  if (finished_) return;
  if (!started_) start();
  pace_.frameShown();

  const std::size_t cells = static_cast<std::size_t>(display.width() * display.height());
  if (shownWidth_ != display.width() || shown_.size() != cells) {
    shown_.assign(cells, unknown);
    shownWidth_ = display.width();
  }
  const ConsoleExtent room = this->room(display);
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
    shown_.assign(shown_.size(), unknown);
    scrollsApplied_ = display.scrollCount();
  }
  applyScrolls(display, room.rows, room.columns);
  for (int line = 1; line <= room.rows; ++line) {
    ConsoleCell* shown = shownRow(view_ + line - 1);
    // One write per row: from its first changed cell to its last.
    int first = 0;
    int last = 0;
    for (int column = 1; column <= room.columns; ++column) {
      const Cell& cell = display.cell(view_ + line - 1, column);
      // The window's attribute is the PC's, but bit 7 brightens the
      // background there; the window has no blink, so it is dropped.
      const ConsoleCell now{static_cast<char16_t>(codePointOf(cell.byte)),
                            static_cast<std::uint16_t>(cell.attribute & 0x7F)};
      if (shown[column - 1] == now) continue;
      if (first == 0) first = column;
      last = column;
      shown[column - 1] = now;
    }
    if (first == 0) continue;
    window_->write(line, first, std::span<const ConsoleCell>(shown + first - 1, shown + last));
  }
  placeCursor(display, room.rows, room.columns);
  if (bellPending_) {
    window_->ringBell();
    bellPending_ = false;
  }
}

void ConsoleWindowTerminal::presentWhenDue(const Display& display) {
  if (!started_ || pace_.frameTimeElapsed()) present(display);
}

void ConsoleWindowTerminal::handOver(const Display& display) {
  present(display);
  window_->setCursor(display.cursorShape() == CursorShape::underline ? ConsoleCursor::underline
                                                                      : ConsoleCursor::usual);
  cursorShown_ = true;
}

void ConsoleWindowTerminal::takeBack(Display& display) {
  const std::optional<ConsolePlace> cursor = window_->follow();
  shown_.assign(shown_.size(), unknown);
  if (!cursor) {
    // Nothing known of what the command did: the next frame paints it all.
    setCursorVisible(false);
    return;
  }
  // The window may have followed the command's output down its buffer; the
  // screen is the window where it is now.
  const ConsoleExtent room = this->room(display);
  if (room.rows > 0 && room.columns > 0) {
    std::vector<ConsoleCell> cells(static_cast<std::size_t>(room.rows * room.columns));
    if (window_->read(room.columns, cells)) {
      for (int line = 1; line <= room.rows; ++line) {
        const int row = view_ + line - 1;
        for (int column = 1; column <= room.columns; ++column) {
          const ConsoleCell& in = cells[static_cast<std::size_t>((line - 1) * room.columns + column - 1)];
          const Cell cell{cellByteOf(in.unit), static_cast<std::uint8_t>(in.attribute)};
          display.setCell(row, column, cell);
          // What the command drew is shown as it is; only the glyphs that
          // code page 437 lacks are drawn again, as "?".
          if (codePointOf(cell.byte) == in.unit) {
            shownRow(row)[column - 1] = {in.unit, static_cast<std::uint16_t>(in.attribute & 0x7F)};
          }
        }
      }
    }
  }
  display.setCursor(std::clamp(cursor->row - 1 + view_, 1, display.height()),
                    std::clamp(cursor->column, 1, display.width()));
  // The window's cursor stands where the command left it, counted in the
  // window's rows, as placeCursor compares them.
  cursorRow_ = cursor->row;
  cursorColumn_ = cursor->column;
  cursorShown_ = true;
  setCursorVisible(false);
}

void ConsoleWindowTerminal::finish(const Display& display) {
  present(display);
  if (finished_) return;
  window_->release();
  cursorShown_ = true;
  finished_ = true;
}

}  // namespace quorvalist
