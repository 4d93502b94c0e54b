// The stand-in for the PC's colour text display: a grid of W x H cells (a
// character byte and an attribute byte each), the cursor record with its
// visibility and shape, and the scroll-window service. It draws nothing; the
// Terminal mirrors it.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvalist {

struct Cell {
  char byte = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { normal, underline };

// One call of the scroll-window service, as scrollUp took it.
struct Scroll {
  int top = 1;
  int bottom = 1;
  int lines = 0;  // 0: the window blanked
  std::uint8_t fill = 7;
};

class Display {
 public:
  // A display of `width` x `height` cells; forTerminal chooses them.
  Display(int width, int height);

  // The geometry for a terminal of `columns` x `rows`: 40 columns or 43 or
  // 50 rows when it has exactly that many, as the PC's text modes had them;
  // else 80 x 25, which a narrower terminal shows cut at its right edge. No
  // terminal (0 x 0) gives 80 x 25.
  static Display forTerminal(int columns, int rows);

  int width() const { return width_; }
  int height() const { return height_; }

  // Rows and columns count from 1.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  void setCell(int row, int column, Cell cell) { cells_[index(row, column)] = cell; }
  // Cells of one row from `column` on; the caller keeps within the row.
  Cell* rowAt(int row, int column) { return &cells_[index(row, column)]; }

  // Moves rows top+lines..bottom up by `lines` over the full width; the
  // rows left at the bottom are filled with spaces in `fill`. With lines = 0
  // (or more than the window has) the whole window is blanked. The rows
  // change places, their cells stay where they are: a scroll costs the
  // rows it blanks, whatever the display's height.
  void scrollUp(int top, int bottom, int lines, std::uint8_t fill);
  // The scrolls so far, counted from the display's start, for a screen that
  // can move its cells itself: scroll(n) is the nth, for the last
  // scrollsKept of them.
  static constexpr std::uint64_t scrollsKept = 16;
  std::uint64_t scrollCount() const { return scrollCount_; }
  const Scroll& scroll(std::uint64_t n) const { return scrolls_[n % scrollsKept]; }
  void fillRow(int row, std::uint8_t fill);

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void setCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  CursorShape cursorShape() const { return cursorShape_; }
  void setCursorShape(CursorShape shape) { cursorShape_ = shape; }

 private:
  std::size_t index(int row, int column) const {
    return rows_[static_cast<std::size_t>(row - 1)] + static_cast<std::size_t>(column - 1);
  }

  int width_;
  int height_;
  std::vector<Cell> cells_;
  // Where each row's cells begin in cells_, by row.
  std::vector<std::size_t> rows_;
  std::vector<Cell> blank_;  // the last row fillRow blanked with, kept to copy
  Scroll scrolls_[scrollsKept];
  std::uint64_t scrollCount_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::normal;
};

}  // namespace quorvalist
