// The display's cells, its geometry and its scrolls.
#include "screen/display.hpp"

#include <algorithm>

namespace quorvalist {

Display::Display(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width * height)),
      rows_(static_cast<std::size_t>(height)) {
  for (std::size_t row = 0; row < rows_.size(); ++row) rows_[row] = row * static_cast<std::size_t>(width);
}

Display Display::forTerminal(int columns, int rows) {
  if (columns <= 0 || rows <= 0) return Display(80, 25);
  const int width = columns == 40 ? 40 : 80;
  const int height = rows == 43 || rows == 50 ? rows : 25;
  return Display(width, height);
}

void Display::scrollUp(int top, int bottom, int lines, std::uint8_t fill) {
  if (lines > bottom - top) lines = 0;
  scrolls_[scrollCount_++ % scrollsKept] = Scroll{top, bottom, lines, fill};
  if (lines == 0) {
    for (int row = top; row <= bottom; ++row) fillRow(row, fill);
    return;
  }
  const auto first = rows_.begin() + (top - 1);
  std::rotate(first, first + lines, rows_.begin() + bottom);
  for (int row = bottom - lines + 1; row <= bottom; ++row) fillRow(row, fill);
}

void Display::fillRow(int row, std::uint8_t fill) {
  // A blank row is copied, not built cell by cell: scrolling the print
  // command's output blanks one row a line.
  if (blank_.empty() || blank_.front().attribute != fill) {
    blank_.assign(static_cast<std::size_t>(width_), Cell{' ', fill});
  }
  const std::size_t first = rows_[static_cast<std::size_t>(row - 1)];
  std::copy(blank_.begin(), blank_.end(), cells_.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace quorvalist
