// The text screen's bytes in the display's cells: what each byte does there.
#include "screen/display_screen.hpp"

namespace quorvalist {

[[gnu::hot]] void DisplayScreen::writeChar(char byte) {
  activate();
  if (isControl(static_cast<unsigned char>(byte))) {
    control(static_cast<unsigned char>(byte));
  } else {
    store(byte);
    syncCursor();
  }
}

[[gnu::hot]] void DisplayScreen::writeChars(std::string_view bytes) {
  activate();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (isControl(byte)) {
      control(byte);
      ++at;
      continue;
    }
    if (column_ > width_) endLine();
    // A run of printable bytes goes into the row as one block.
    Cell* cell = display_.rowAt(row_, column_);
    const std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    std::size_t stored = 0;
    while (stored < room && at < bytes.size() && !isControl(static_cast<unsigned char>(bytes[at]))) {
      cell[stored++] = Cell{bytes[at++], attribute_};
    }
    column_ += static_cast<int>(stored);
  }
  syncCursor();
}

[[gnu::hot]] void DisplayScreen::store(char byte) {
  if (column_ > width_) endLine();
  display_.setCell(row_, column_, Cell{byte, attribute_});
  ++column_;
}

void DisplayScreen::control(unsigned char byte) {
  const int regionLast = height_ - 1;
  const bool inRegion = row_ <= regionLast;
  switch (byte) {
    case 7:
      if (terminal_ != nullptr) terminal_->ringBell();
      break;
    case 9:
      do {
        store(' ');
      } while ((column_ - 1) % 8 != 0 && column_ <= width_);
      break;
    case 10:
    case 13:
      endLine();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear();
      break;
    case 28:
      if (column_ >= width_) {
        if (inRegion && row_ < regionLast) {
          ++row_;
          column_ = 1;
        } else {
          column_ = width_;
        }
      } else {
        ++column_;
      }
      break;
    case 29:
      if (column_ <= 1) {
        if (inRegion && row_ > 1) {
          --row_;
          column_ = width_;
        }
      } else {
        --column_;
      }
      break;
    case 30:
      if (inRegion && row_ > 1) --row_;
      break;
    case 31:
      if (inRegion && row_ < regionLast) ++row_;
      break;
    default:
      break;
  }
  syncCursor();
}

[[gnu::hot]] void DisplayScreen::endLine() {
  activate();
  column_ = 1;
  if (row_ >= height_) row_ = height_ - 1;
  if (row_ == height_ - 1) {
    display_.scrollUp(1, height_ - 1, 1, attribute_);
  } else {
    ++row_;
  }
  syncCursor();
  presentWhenDue();
}

}  // namespace quorvalist
