// The program's one view of the colour text screen: a cursor, a colour and
// the rules by which written bytes land in the Display. When the standard
// output is not the terminal, written text goes there instead, as lines
// ending in CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/code_page.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"
#include "core/output_target.hpp"

namespace quorvalist {

class TextScreen final : public OutputTarget {
 public:
  // `terminal` is null when nothing is drawn. With `outputRedirected` set,
  // written bytes go to `output` rather than into the display: unchanged to
  // a file or pipe, or, given `plainGlyphs`, to a terminal that acts on no
  // escape sequence, where each byte goes out as its glyph and only the
  // bell, CR and LF go out as control bytes (see plainRun).
  TextScreen(Display& display, StandardOutput& output, Terminal* terminal, bool outputRedirected,
             const GlyphTable* plainGlyphs = nullptr);

  // Every cell becomes a space in the current attribute; cursor to 1, 1.
  void clear();
  // Colours 0-31, 16 and up blinking. Throws 5 "Illegal function call"
  // for any other value, changing nothing.
  void setForeground(std::int16_t colour);
  // Row 1 to H, column 1 to W. Throws 5 otherwise, changing nothing.
  void placeCursor(std::int16_t row, std::int16_t column);
  // Starts on a new line when the text does not fit the rest of the row
  // (or is longer than 255), then writes each byte by the character rule.
  void writeText(std::string_view text);
  // The character rule: control bytes act, any other byte is stored.
  void writeChar(char byte) override;
  // Each byte by the character rule, without the fit rule.
  void writeChars(std::string_view bytes) override;
  // Column 1 of the next row; on row H-1 the rows 1 to H-1 scroll up.
  void endLine() override;

  // Before a command runs: the cursor shown, underlined, at our position.
  void handOver();
  // After it: the position is taken from where the command left the cursor
  // on the display; on row H a line end follows.
  void takeBack();
  // After text written through the system console ended with a line end:
  // at a terminal the cursor is where the console left it.
  void followConsoleLineEnd();
  // At the end of the run: the last frame, the cursor shown again.
  void finish();

  // True when what is written now may be shown before the next write: the
  // output is redirected, nothing is drawn, or a frame is due.
  bool frameDue() const {
    return outputRedirected_ || terminal_ == nullptr || terminal_->frameDue();
  }
  // True when frames are drawn at a terminal, not written to a redirected
  // output.
  bool drawsFrames() const { return terminal_ != nullptr && !outputRedirected_; }
  // The frame, when one is due.
  void frameIfDue() { presentWhenDue(); }
  // While held, writes show no frame; the next frame after shows them.
  void holdFrames(bool held) { framesHeld_ = held; }
  // True when every byte is stored as a character: none has an action.
  static bool storesPlainly(std::string_view bytes);

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  std::int16_t foreground() const { return foreground_; }
  std::uint8_t attribute() const { return attribute_; }
  int outputColumn() const { return outputColumn_; }
  bool outputRedirected() const { return outputRedirected_; }

 private:
  void activate() {
    if (!active_) activateNow();
  }
  void activateNow();
  void store(char byte);
  void control(unsigned char byte);
  void redirectRun(std::string_view bytes);
  void plainRun(std::string_view bytes);
  void syncCursor() { display_.setCursor(row_, column_ > width_ ? width_ : column_); }
  void presentWhenDue() {
    if (terminal_ != nullptr && !framesHeld_) terminal_->presentWhenDue(display_);
  }

  Display& display_;
  StandardOutput& output_;
  Terminal* terminal_;
  const bool outputRedirected_;
  const GlyphTable* plainGlyphs_;
  const int width_;
  const int height_;
  bool active_ = false;
  bool framesHeld_ = false;
  int row_ = 1;
  int column_ = 1;  // width_ + 1: the row is full and no line end has come yet
  std::int16_t foreground_ = 7;
  std::int16_t background_ = 0;
  std::uint8_t attribute_ = 7;
  std::uint8_t outputColumn_ = 1;  // 8 bits: the count wraps past column 255
  CursorShape startShape_ = CursorShape::normal;
};

}  // namespace quorvalist
