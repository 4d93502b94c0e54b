// Mirrors a Display onto the terminal on the standard output with ECMA-48 /
// xterm sequences: each frame sends only the cells that differ from what the
// terminal already shows, every byte as its code page 437 glyph in the
// terminal's character set (or an ASCII stand-in where the set lacks it).
// What the locale does not tell is asked of the terminal, by the first
// frame that draws a glyph it concerns, and never waited for: whether it
// decodes UTF-8, where the locale is "C" or POSIX (until it says so, every
// glyph beyond ASCII is its stand-in), and how it draws a glyph of East
// Asian width "ambiguous". Where it draws them two cells wide (or, without
// an answer, where the locale is Japanese, Chinese or Korean in UTF-8),
// every such glyph is drawn as its one-cell ASCII stand-in. Otherwise,
// after each of them the next cell is placed explicitly, so every column
// stays in place whatever the terminal does. The frame after an answer
// draws what it says; the last frame waits for answers on their way.
//
// The terminal is the display's, whole: the first frame moves what the
// terminal showed into its history and erases it, and so does every frame
// after a resize or a stop, so nothing the user had on the terminal is lost. A terminal wider or taller than the display shows
// the display in its top left corner and nothing beside or below it; a
// shorter one shows the rows around the display's cursor, and a narrower one
// the display's left columns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_pace.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"
#include "screen/code_page.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class AnsiTerminal final : public Terminal {
 public:
  AnsiTerminal(StandardOutput& output, TerminalModes& modes, TerminalCapabilities& capabilities,
               FramePace& pace);
  AnsiTerminal(const AnsiTerminal&) = delete;
  AnsiTerminal& operator=(const AnsiTerminal&) = delete;
  // Gives the terminal back (cursor, colours, line wrapping) if finish did not.
  ~AnsiTerminal() override;

  void present(const Display& display) override;
  void presentWhenDue(const Display& display) override;
  bool frameDue() override { return !started_ || pace_.frameTimeElapsed(); }
  void ringBell() override { bellPending_ = true; }
  // The last frame; the cursor is left where the display has it, visible,
  // with colours reset and line wrapping on, and the user's modes back.
  void finish(const Display& display) override;
  void handOver(const Display& display) override;
  // The command wrote into the display: nothing is left to put back.
  void takeBack(Display& display) override;

  // The SGR sequence of an attribute byte: PC colours mapped onto the ANSI
  // order, or with `trueColour` the PC's own colours as 24-bit values; blink
  // as SGR 5.
  static std::string colourSequence(std::uint8_t attribute, bool trueColour = false);

 private:
  // What is not yet known of how the terminal draws glyphs.
  enum class Doubt : std::uint8_t {
    none,
    utf8,   // whether it decodes UTF-8: asked with a glyph of two bytes
    width,  // how wide it draws a glyph of ambiguous width
  };

  void start();
  // The glyphs as far as the terminal is known, every cell drawn anew.
  void chooseGlyphs();
  // The doubt about the width, where the terminal's set has a glyph of
  // ambiguous width in more than one byte: only such a glyph can be wide.
  void doubtWidth();
  // True when the frame about to be drawn draws a glyph in doubt.
  bool drawsInDoubt(const Display& display, int rows, int columns) const;
  // The glyph that the question draws at the top left.
  std::string_view questionGlyph() const;
  // Writes the frame with the question at `at`; without a question, as it is.
  void writeAsking(std::size_t at);
  // What an answer (or none) says of the doubt asked about.
  void settle(CursorAnswer answer);
  // Moves the cursor; a move on the row it stands on, to a column not
  // known, sets the column alone.
  void moveTo(int row, int column);
  // What the terminal shows goes into its history, then the next frame
  // erases the terminal and draws every cell.
  void repaintAll();
  // The next frame erases the terminal and draws every cell.
  void eraseAll();

  StandardOutput& output_;
  TerminalModes& modes_;
  TerminalCapabilities& capabilities_;
  FramePace& pace_;
  TerminalSize size_;
  TerminalTraits traits_;
  GlyphTable set_;     // the glyphs in the terminal's character set, as far as known
  bool wide_ = false;  // glyphs of ambiguous width are drawn two cells wide
  GlyphTable glyphs_;  // what each byte is drawn as: set_, or with one-cell stand-ins
  Doubt doubt_ = Doubt::none;
  std::array<bool, 256> inDoubt_{};  // the bytes whose glyph the doubt is about
  bool asking_ = false;              // the answers to a question are on their way
  bool handedOver_ = false;          // the print command has the terminal
  bool started_ = false;
  bool finished_ = false;
  std::vector<Cell> shown_;  // what the terminal shows, width x height of the display
  bool shownValid_ = false;  // false: every cell is drawn again
  bool erase_ = true;        // the next frame erases the terminal first
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  int top_ = 1;     // the display's row shown on the terminal's first row
  int row_ = 0;     // where the terminal's cursor is; 0: unknown
  int column_ = 0;  // 0: unknown
  int attribute_ = -1;  // the colours in force; -1: unknown
  bool cursorShown_ = true;
  bool bellPending_ = false;
  std::string frame_;
};

}  // namespace quorvalist
