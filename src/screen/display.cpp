#include "screen/display.hpp"

#include <algorithm>

namespace quorvalist {

Display::Display(int width, int height)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {}

Display Display::forTerminal(int columns, int rows) {
  if (columns <= 0 || rows <= 0) return Display(80, 25);
  const int width = columns < 80 ? 40 : 80;
  const int height = rows == 43 || rows == 50 ? rows : 25;
  return Display(width, height);
}

void Display::scrollUp(int top, int bottom, int lines, std::uint8_t fill) {
  if (lines > bottom - top) lines = 0;
  scrolls_[scrollCount_++ % scrollsKept] = Scroll{top, bottom, lines, fill};
  const auto rowCells = static_cast<std::ptrdiff_t>(width_);
  auto first = cells_.begin() + (top - 1) * rowCells;
  auto end = cells_.begin() + bottom * rowCells;
  if (lines == 0) {
    std::fill(first, end, Cell{' ', fill});
    return;
  }
  std::copy(first + lines * rowCells, end, first);
  std::fill(end - lines * rowCells, end, Cell{' ', fill});
}

void Display::fillRow(int row, std::uint8_t fill) {
  auto first = cells_.begin() + (row - 1) * static_cast<std::ptrdiff_t>(width_);
  std::fill(first, first + width_, Cell{' ', fill});
}

}  // namespace quorvalist
