// The display mirrored onto a terminal in escape sequences, a frame at a time.
#include "screen/ansi_terminal.hpp"

#include <algorithm>
#include <array>

#include "screen/code_page.hpp"

namespace quorvalist {

namespace {

// Every sequence the terminal is sent, once, by name. Cursor moves (CUP) and
// colours (SGR) take numbers and are made by moveTo and colourSequence.
constexpr std::string_view controlIntroducer = "\x1b[";
constexpr std::string_view resetColours = "\x1b[0m";
constexpr std::string_view wrapOn = "\x1b[?7h";
constexpr std::string_view wrapOff = "\x1b[?7l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view eraseScreen = "\x1b[2J";
constexpr std::string_view bell = "\a";
constexpr std::string_view lineFeed = "\n";

// Sequences joined at compile time, for the signal handlers that may not
// build them.
template <const std::string_view&... parts>
struct Joined {
  static constexpr auto bytes = [] {
    std::array<char, (parts.size() + ...)> joined{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), joined.begin() + static_cast<std::ptrdiff_t>(at)),
      at += parts.size()),
     ...);
    return joined;
  }();
  static constexpr std::string_view text{bytes.data(), bytes.size()};
};
using GiveBack = Joined<resetColours, wrapOn, showCursor>;
using TakeAgain = Joined<hideCursor, wrapOff>;

// PC colour number -> ANSI colour number (PC 1 is blue, ANSI 1 is red).
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC's own sixteen colours, as its colour display showed them.
constexpr std::uint32_t pcColour[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void appendNumber(std::string& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) out += digits[--count];
}

void appendTrueColour(std::string& out, std::uint32_t colour) {
  for (int shift : {16, 8, 0}) {
    out += ';';
    appendNumber(out, static_cast<int>((colour >> shift) & 0xFF));
  }
}

}  // namespace

AnsiTerminal::AnsiTerminal(StandardOutput& output, TerminalModes& modes,
                           TerminalCapabilities& capabilities, FramePace& pace)
    : output_(output),
      modes_(modes),
      capabilities_(capabilities),
      pace_(pace),
      traits_(capabilities.terminalTraits()),
      set_(terminalGlyphs(capabilities)),
      wide_(traits_.ambiguousWide) {
  chooseGlyphs();
  if (!traits_.utf8Unknown) {
    doubtWidth();
    return;
  }
  // ASCII until the terminal says it decodes UTF-8: asked by the first
  // frame that draws a glyph beyond it.
  doubt_ = Doubt::utf8;
  for (std::size_t byte = 0; byte < inDoubt_.size(); ++byte) inDoubt_[byte] = utf8Glyphs()[byte].size > 1;
}

AnsiTerminal::~AnsiTerminal() {
  if (started_ && !finished_) {
    output_.write(GiveBack::text);
    output_.flush();
    modes_.releaseTerminal();
  }
}

std::string AnsiTerminal::colourSequence(std::uint8_t attribute, bool trueColour) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  std::string out(controlIntroducer);
  out += "0;";
  if (attribute & 128) out += "5;";
  if (trueColour) {
    out += "38;2";
    appendTrueColour(out, pcColour[foreground]);
    out += ";48;2";
    appendTrueColour(out, pcColour[background]);
    out += 'm';
    return out;
  }
  appendNumber(out, foreground < 8 ? 30 + ansiColour[foreground] : 90 + ansiColour[foreground - 8]);
  out += ';';
  appendNumber(out, 40 + ansiColour[background]);
  out += 'm';
  return out;
}

void AnsiTerminal::start() {
  started_ = true;
  modes_.holdTerminal(GiveBack::text, TakeAgain::text);
  size_ = capabilities_.terminalSize();
  repaintAll();
}

void AnsiTerminal::chooseGlyphs() {
  glyphs_ = wide_ ? oneCellGlyphs(set_) : set_;
  shownValid_ = false;
}

void AnsiTerminal::doubtWidth() {
  doubt_ = Doubt::none;
  for (std::size_t byte = 0; byte < inDoubt_.size(); ++byte) {
    inDoubt_[byte] = ambiguousWidth(static_cast<char>(byte)) && set_[byte].size > 1;
    if (inDoubt_[byte]) doubt_ = Doubt::width;
  }
}

bool AnsiTerminal::drawsInDoubt(const Display& display, int rows, int columns) const {
  for (int line = 1; line <= rows; ++line) {
    const int row = top_ + line - 1;
    const Cell* shown = &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = display.cell(row, column);
      if (inDoubt_[static_cast<unsigned char>(cell.byte)] && (!shownValid_ || !(shown[column - 1] == cell))) {
        return true;
      }
    }
  }
  return false;
}

std::string_view AnsiTerminal::questionGlyph() const {
  // ¢ is one cell where UTF-8 is decoded, and two characters of one cell
  // where each byte is one; neither of its bytes is a control to an 8-bit
  // terminal, as 128 to 159 are.
  if (doubt_ == Doubt::utf8) return "\xC2\xA2";
  // The box shape ─ where it is in doubt, as no terminal draws it as an
  // emoji; else the first glyph in doubt.
  std::size_t asked = 0xC4;
  while (!inDoubt_[asked]) asked = (asked + 1) % inDoubt_.size();
  return set_[asked].text();
}

void AnsiTerminal::writeAsking(std::size_t at) {
  if (at != std::string::npos) {
    output_.flush();
    std::string before = frame_.substr(0, at);
    before += controlIntroducer;
    before += "1;1H";
    before += questionGlyph();
    if (capabilities_.askCursorColumn(before, std::string_view(frame_).substr(at))) {
      asking_ = true;
      return;
    }
    // Not asked (a key is waiting, say): the locale's guess holds.
    settle(CursorAnswer{});
  }
  output_.write(frame_);
  output_.flush();
}

void AnsiTerminal::settle(CursorAnswer answer) {
  asking_ = false;
  const Doubt asked = doubt_;
  doubt_ = Doubt::none;
  if (answer.state != CursorAnswer::State::answered) return;
  if (asked == Doubt::utf8) {
    // ¢ took one cell: UTF-8. Anything else, and ASCII stays.
    if (answer.column != 2) return;
    set_ = utf8Glyphs();
    chooseGlyphs();
    doubtWidth();
  } else if (asked == Doubt::width) {
    // Drawn wide, the glyph leaves the cursor in column 3.
    const bool wide = answer.column >= 3;
    if (wide == wide_) return;
    wide_ = wide;
    chooseGlyphs();
  }
}

void AnsiTerminal::repaintAll() {
  // Each line feed at the terminal's bottom row scrolls one row into its
  // history, and a terminal's worth of them leaves nothing on the screen:
  // neither what the user had there nor the lines that a terminal grown
  // taller pulled back out of its history is lost.
  const int rows = size_.rows > 0 ? size_.rows : 25;
  row_ = 0;
  moveTo(rows, 1);
  for (int row = 0; row < rows; ++row) frame_ += lineFeed;
  frame_ += TakeAgain::text;
  cursorShown_ = false;
  eraseAll();
}

void AnsiTerminal::eraseAll() {
  erase_ = true;
  shownValid_ = false;
}

void AnsiTerminal::moveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  frame_ += controlIntroducer;
  if (row == row_ && column_ == 0) {
    appendNumber(frame_, column);
    frame_ += 'G';
  } else {
    appendNumber(frame_, row);
    frame_ += ';';
    appendNumber(frame_, column);
    frame_ += 'H';
  }
  row_ = row;
  column_ = column;
}

void AnsiTerminal::present(const Display& display) {
  if (finished_) return;
  if (!started_) start();
  pace_.frameShown();
  // What an answer that has come says is drawn by this frame.
  if (asking_) {
    const CursorAnswer answer = capabilities_.cursorAnswer();
    if (answer.state != CursorAnswer::State::pending) settle(answer);
  }

  // After a resize or a stop the terminal may show anything: it is painted
  // whole, in the modes the program draws in. The disturbance is taken
  // before the size is read: a resize landing between the two is then
  // either in the size read or left for the next frame.
  const bool disturbed = modes_.terminalDisturbed();
  const TerminalSize size = capabilities_.terminalSize();
  if (disturbed || size != size_) {
    size_ = size;
    repaintAll();
  }
  if (shownWidth_ != display.width() || shownHeight_ != display.height()) {
    shownWidth_ = display.width();
    shownHeight_ = display.height();
    shown_.assign(static_cast<std::size_t>(shownWidth_ * shownHeight_), Cell{});
    eraseAll();
  }
  if (erase_) {
    // The colours reset first: the rows and columns beyond the display are
    // erased in the terminal's own.
    frame_ += resetColours;
    frame_ += eraseScreen;
    attribute_ = -1;
    erase_ = false;
  }

  // Never draw past the terminal's own size; an unknown size is taken as the
  // display's. A terminal with fewer rows shows those around the cursor.
  const int rows = size_.rows > 0 ? std::min(display.height(), size_.rows) : display.height();
  const int columns =
      size_.columns > 0 ? std::min(display.width(), size_.columns) : display.width();
  const int terminalColumns = size_.columns > 0 ? size_.columns : columns;
  int top = std::clamp(top_, 1, display.height() - rows + 1);
  if (display.cursorRow() < top) top = display.cursorRow();
  if (display.cursorRow() > top + rows - 1) top = display.cursorRow() - rows + 1;
  if (top != top_) {
    top_ = top;
    shownValid_ = false;
  }

  // A frame that draws a glyph in doubt asks about it first, at the top
  // left of the terminal, where the frame draws over the question's glyph
  // at once: after any erase, so that no terminal keeps it in its history.
  // It needs three columns to tell one cell from two.
  std::size_t questionAt = std::string::npos;
  if (doubt_ != Doubt::none && !asking_ && !handedOver_ && (size_.columns == 0 || size_.columns >= 3) &&
      drawsInDoubt(display, rows, columns)) {
    questionAt = frame_.size();
    row_ = 0;
    Cell* first = &shown_[static_cast<std::size_t>((top_ - 1) * shownWidth_)];
    for (int column = 1; column <= std::min(2, columns); ++column) {
      // Unlike what the display holds: drawn again.
      first[column - 1].byte = static_cast<char>(~display.cell(top_, column).byte);
    }
  }

  for (int line = 1; line <= rows; ++line) {
    const int row = top_ + line - 1;
    Cell* shown = &shown_[static_cast<std::size_t>((row - 1) * shownWidth_)];
    // Drawn two cells wide, the last glyph drew over this cell too.
    bool covered = false;
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = display.cell(row, column);
      if (shownValid_ && shown[column - 1] == cell && !covered) continue;
      moveTo(line, column);
      if (cell.attribute != attribute_) {
        frame_ += colourSequence(cell.attribute, traits_.trueColour);
        attribute_ = cell.attribute;
      }
      const Glyph& glyph = glyphs_[static_cast<unsigned char>(cell.byte)];
      frame_ += glyph.text();
      shown[column - 1] = cell;
      // Only a glyph of more than one byte (UTF-8, or a set for East Asian
      // text) can be drawn wide.
      covered = ambiguousWidth(cell.byte) && glyph.size > 1;
      // In the terminal's last column the cursor stays put; elsewhere it
      // moves on, one cell or two.
      if (column >= terminalColumns) {
        row_ = 0;
      } else if (covered) {
        column_ = 0;
      } else {
        ++column_;
      }
    }
  }
  shownValid_ = true;
  if (bellPending_) {
    frame_ += bell;
    bellPending_ = false;
  }

  if (display.cursorVisible()) {
    moveTo(display.cursorRow() - top_ + 1, std::min(display.cursorColumn(), columns));
    if (!cursorShown_) frame_ += showCursor;
    cursorShown_ = true;
  } else if (cursorShown_) {
    frame_ += hideCursor;
    cursorShown_ = false;
  }
  if (frame_.empty()) return;
  writeAsking(questionAt);
  frame_.clear();
}

void AnsiTerminal::presentWhenDue(const Display& display) {
  if (frameDue()) present(display);
}

// The cursor's shape is the user's: no shape is ever set, so no signal or
// stop can leave one the user did not choose. The command alone reads the
// terminal: it is asked nothing meanwhile.
void AnsiTerminal::handOver(const Display& display) {
  present(display);
  handedOver_ = true;
}

void AnsiTerminal::takeBack(Display&) { handedOver_ = false; }

void AnsiTerminal::finish(const Display& display) {
  present(display);
  if (finished_) return;
  // The answers on their way decide the last frame: they are waited for,
  // and what they raise asked and waited for in turn.
  while (asking_) {
    settle(capabilities_.awaitCursorAnswer());
    present(display);
  }
  // No frame follows the last one: a resize or a continuation while it was
  // drawn has it drawn again, whole, for the terminal as it is now.
  while (modes_.terminalDisturbed()) {
    size_ = capabilities_.terminalSize();
    repaintAll();
    present(display);
  }
  // The cursor is shown already when the last frame showed it.
  output_.write(cursorShown_ ? Joined<resetColours, wrapOn>::text : GiveBack::text);
  output_.flush();
  modes_.releaseTerminal();
  finished_ = true;
}

}  // namespace quorvalist
