// The program's one view of the colour text screen: a cursor, a colour and
// the rules by which written bytes land. Where they land is each target's:
// the Display, shown by a terminal (DisplayScreen), or the standard output
// as lines ending in CR LF, the bytes unchanged to a file or pipe
// (RedirectedScreen) or as glyphs to a terminal that acts on no escape
// sequence (PlainScreen). The cursor, the colour, clearing and the hand-over
// around the print command are the same for all three.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/output_target.hpp"
#include "screen/code_page.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class TextScreen : public OutputTarget {
 public:
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;
  virtual ~TextScreen() = default;

  // Every cell becomes a space in the current attribute; cursor to 1, 1.
  void clear();
  // Colours 0-31, 16 and up blinking. Throws 5 "Illegal function call"
  // for any other value, changing nothing. Inline, as placeCursor: the
  // progress screen calls both for every conference.
  void setForeground(std::int16_t colour) {
    activate();
    if (colour < 0 || colour > 31) failIllegal();
    attribute_ = static_cast<std::uint8_t>(((background_ & 7) << 4) | (colour >= 16 ? 128 : 0) |
                                           (colour & 15));
    // No border colour to set on a terminal.
  }
  // Row 1 to H, column 1 to W. Throws 5 otherwise, changing nothing.
  void placeCursor(std::int16_t row, std::int16_t column) {
    activate();
    if (row < 1 || row > height_ || column < 1 || column > width_) failIllegal();
    row_ = row;
    column_ = column;
    syncCursor();
  }
  // Starts on a new line when the text does not fit the rest of the row
  // (or is longer than 255), then writes each byte by the character rule.
  void writeText(std::string_view text);
  // writeText and then endLine, for a text that stores plainly
  // (storesPlainly), as the caller has made sure once: the redirected
  // screen copies it whole, as no byte of it needs a look.
  virtual void writePlainLine(std::string_view text) {
    writeText(text);
    endLine();
  }
  // writeChar, the character rule: control bytes act, any other byte is
  // stored. writeChars: each byte by the character rule, without the fit
  // rule. endLine: column 1 of the next row; on row H-1 the rows 1 to H-1
  // scroll up. Each target's own.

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

  // True when what is written now is shown before the next write: nothing
  // is drawn, or a frame is due.
  bool showsNow() const { return terminal_ == nullptr || terminal_->frameDue(); }
  // True when frames are drawn at a terminal.
  bool drawsFrames() const { return terminal_ != nullptr; }
  // The frame, when one is due and frames are not held.
  void presentWhenDue() {
    if (terminal_ != nullptr && !framesHeld_) terminal_->presentWhenDue(display_);
  }
  // While held, writes show no frame; the next frame after shows them.
  void holdFrames(bool held) { framesHeld_ = held; }
  // True when every byte is stored as a character: none has an action.
  static bool storesPlainly(std::string_view bytes);
  // The bytes with an action of their own on the display; every other byte
  // is printable.
  static constexpr bool isControl(unsigned char byte) {
    return byte == 7 || byte == 9 || byte == 10 || byte == 11 || byte == 12 || byte == 13 ||
           (byte >= 28 && byte <= 31);
  }

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  std::uint8_t attribute() const { return attribute_; }

 protected:
  // `terminal` shows the display; null when nothing is drawn.
  TextScreen(Display& display, StandardOutput& output, Terminal* terminal);

  // The column that the fit rule of writeText counts from.
  virtual int textColumn() const = 0;

  void activate() {
    if (!active_) activateNow();
  }
  void syncCursor() { display_.setCursor(row_, column_ > width_ ? width_ : column_); }

  Display& display_;
  StandardOutput& output_;
  Terminal* const terminal_;
  const int width_;
  const int height_;
  int row_ = 1;
  int column_ = 1;  // width_ + 1: the row is full and no line end has come yet
  std::uint8_t attribute_ = 7;

 private:
  void activateNow();
  // 5 "Illegal function call".
  [[noreturn]] static void failIllegal();

  bool active_ = false;
  bool framesHeld_ = false;
  std::int16_t background_ = 0;
  CursorShape startShape_ = CursorShape::normal;
};

// The screen's text written line by line to the standard output, nothing of
// it drawn: each byte counts one column, as the PC's output column counted
// them, 8 bits wide, so that the count wraps past column 255.
class LineScreen : public TextScreen {
 public:
  void writeChar(char byte) override {
    activate();
    writeRun(std::string_view(&byte, 1));
  }
  void writeChars(std::string_view bytes) override {
    activate();
    writeRun(bytes);
  }
  // A line end is written as a CR would be: CR LF, in both targets.
  [[gnu::hot]] void endLine() override {
    activate();
    output_.write('\r');
    output_.write('\n');
    outputColumn_ = 1;
  }
  // The output column: 1 after a line end.
  int outputColumn() const { return outputColumn_; }

 protected:
  LineScreen(Display& display, StandardOutput& output) : TextScreen(display, output, nullptr) {}

  int textColumn() const override { return outputColumn_; }
  // Writes the bytes by the target's rules and counts the output column.
  virtual void writeRun(std::string_view bytes) = 0;

  std::uint8_t outputColumn_ = 1;
};

}  // namespace quorvalist
