#include "console/ansi_terminal.hpp"

#include <algorithm>

#include "console/code_page.hpp"

namespace quorvalist {

namespace {

// Colours, the bell, line wrapping and the cursor, as a terminal started out.
constexpr std::string_view restoreSequence = "\x1b[0m\x1b[?7h\x1b[?25h";

// PC colour number -> ANSI colour number (PC 1 is blue, ANSI 1 is red).
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

}  // namespace

AnsiTerminal::AnsiTerminal(StandardOutput& output, System& system) : output_(output), system_(system) {}

AnsiTerminal::~AnsiTerminal() {
  if (started_ && !finished_) {
    output_.write(restoreSequence);
    output_.flush();
    system_.releaseEcho();
  }
}

std::string AnsiTerminal::colourSequence(std::uint8_t attribute) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  std::string out = "\x1b[0;";
  if (attribute & 128) out += "5;";
  appendNumber(out, foreground < 8 ? 30 + ansiColour[foreground] : 90 + ansiColour[foreground - 8]);
  out += ';';
  appendNumber(out, 40 + ansiColour[background]);
  out += 'm';
  return out;
}

void AnsiTerminal::start() {
  started_ = true;
  system_.restoreOnSignal(restoreSequence);
  system_.holdEcho();
  size_ = system_.terminalSize();
  // The cursor stays hidden and nothing wraps while we draw.
  frame_ += "\x1b[?25l\x1b[?7l";
  cursorShown_ = false;
}

void AnsiTerminal::moveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  frame_ += "\x1b[";
  appendNumber(frame_, row);
  frame_ += ';';
  appendNumber(frame_, column);
  frame_ += 'H';
  row_ = row;
  column_ = column;
}

void AnsiTerminal::present(const Display& display) {
  if (finished_) return;
  if (!started_) start();
  lastFrame_ = system_.milliseconds();

  // A resized terminal (or a first frame) is painted whole.
  const TerminalSize size = system_.terminalSize();
  if (size != size_ || shownWidth_ != display.width() || shownHeight_ != display.height()) {
    size_ = size;
    shownValid_ = false;
  }
  if (!shownValid_) {
    shownWidth_ = display.width();
    shownHeight_ = display.height();
    shown_.assign(static_cast<std::size_t>(shownWidth_ * shownHeight_), Cell{});
    row_ = 0;
  }

  // Never draw past the terminal's own size; an unknown size is taken as the display's.
  const int rows = size_.rows > 0 ? std::min(display.height(), size_.rows) : display.height();
  const int columns =
      size_.columns > 0 ? std::min(display.width(), size_.columns) : display.width();
  for (int row = 1; row <= rows; ++row) {
    Cell* shown = &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = display.cell(row, column);
      if (shownValid_ && shown[column - 1] == cell) continue;
      moveTo(row, column);
      if (cell.attribute != attribute_) {
        frame_ += colourSequence(cell.attribute);
        attribute_ = cell.attribute;
      }
      frame_ += glyphOf(cell.byte).text();
      shown[column - 1] = cell;
      // In the last column the cursor stays put; elsewhere it moves on.
      if (column < (size_.columns > 0 ? size_.columns : columns)) {
        ++column_;
      } else {
        row_ = 0;
      }
    }
  }
  shownValid_ = true;

  if (display.cursorVisible()) {
    moveTo(std::min(display.cursorRow(), rows), std::min(display.cursorColumn(), columns));
    if (!cursorShown_) frame_ += "\x1b[?25h";
    cursorShown_ = true;
  } else if (cursorShown_) {
    frame_ += "\x1b[?25l";
    cursorShown_ = false;
  }
  output_.write(frame_);
  output_.flush();
  frame_.clear();
}

void AnsiTerminal::presentWhenDue(const Display& display) {
  if (!started_ || system_.milliseconds() - lastFrame_ >= frameMilliseconds) present(display);
}

void AnsiTerminal::beep(const Display& display) {
  present(display);
  output_.write('\a');
  output_.flush();
}

void AnsiTerminal::handOver(const Display& display) {
  present(display);
  output_.write("\x1b[0m\x1b[?7h");
  // DECSCUSR: 4 is a steady underline, 0 the terminal's own default.
  output_.write(display.cursorShape() == CursorShape::underline ? "\x1b[4 q" : "\x1b[0 q");
  output_.flush();
  system_.releaseEcho();
}

void AnsiTerminal::takeBack(Display& display) {
  // A terminal that does not answer leaves the position where the command
  // got it; the command's output may then be written over.
  if (auto position = system_.askCursorPosition(cursorReportMilliseconds)) {
    display.setCursor(std::clamp(position->first, 1, display.height()),
                      std::clamp(position->second, 1, display.width()));
  }
  system_.holdEcho();
  // The command may have left any colour and cursor shape in force.
  output_.write("\x1b[0 q\x1b[?25l\x1b[?7l");
  output_.flush();
  cursorShown_ = false;
  attribute_ = -1;
  row_ = 0;
}

void AnsiTerminal::finish(const Display& display) {
  present(display);
  if (finished_) return;
  output_.write("\x1b[0m\x1b[?7h");
  if (!cursorShown_) output_.write("\x1b[?25h");
  output_.flush();
  system_.releaseEcho();
  finished_ = true;
}

}  // namespace quorvalist
