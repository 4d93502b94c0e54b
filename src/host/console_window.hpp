// The Win32 console window of the standard output, as the screen draws on
// it: a grid of cells, each a UTF-16 code unit and a colour attribute, like
// the PC's text memory. Rows and columns count from 1 at the window's
// corner, the top left cell it showed when it was held (or followed last).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quorvalist {

// One cell of the console window: its glyph and the console's attribute,
// the PC's attribute byte without the blink bit.
struct ConsoleCell {
  char16_t unit = 0;
  std::uint16_t attribute = 0;
  bool operator==(const ConsoleCell&) const = default;
};

// How many rows and columns.
struct ConsoleExtent {
  int rows = 0;
  int columns = 0;
  bool operator==(const ConsoleExtent&) const = default;
};

// A cell's place from the corner.
struct ConsolePlace {
  int row = 1;
  int column = 1;
  bool operator==(const ConsolePlace&) const = default;
};

// How the console's cursor is drawn.
enum class ConsoleCursor : std::uint8_t {
  hidden,
  usual,      // shown, in the shape the user had when the window was held
  underline,  // shown, as the PC's normal underline
};

class ConsoleWindow {
 public:
  // Releases the window (see release) if it is still held.
  virtual ~ConsoleWindow() = default;

  // The window becomes the program's, held until release: what it showed
  // goes up into the buffer above it where the buffer has room below, as a
  // terminal's screen goes into its history; its top left cell is the
  // corner from now on; the cursor's shape is kept for `usual`. Until
  // release, a break that ends the program shows the cursor again in that
  // shape first.
  virtual void hold() = 0;
  // The hold ends: the cursor shown in its usual shape, and a break no
  // longer touches it.
  virtual void release() = 0;

  // How far the window reaches from its corner, never past the console's
  // buffer (either may be 0 or less); nothing when the console does not say.
  virtual std::optional<ConsoleExtent> extent() = 0;
  // Writes `cells` into the window's row `row` from column `column` on.
  virtual void write(int row, int column, std::span<const ConsoleCell> cells) = 0;
  // The window's rows `top` to `bottom`, over its first `columns` columns,
  // move up by `lines`; the rows they leave become blanks of `fill`. False
  // when the console refused, and nothing moved.
  virtual bool scroll(int top, int bottom, int columns, int lines, std::uint16_t fill) = 0;
  virtual void placeCursor(int row, int column) = 0;
  virtual void setCursor(ConsoleCursor cursor) = 0;
  // The console sounds its bell; nothing is written into the cells.
  virtual void ringBell() = 0;

  // After a command: the corner becomes the top left cell of the window as
  // it stands now (it may have followed the command's output down the
  // buffer), and the cursor's place from there is told, which may lie
  // outside the window. Nothing, and the corner stays, when the console
  // does not say.
  virtual std::optional<ConsolePlace> follow() = 0;
  // The window's cells from its corner, `cells.size()` / `columns` rows of
  // `columns` each, row by row; false when the console does not give them.
  virtual bool read(int columns, std::span<ConsoleCell> cells) = 0;
};

}  // namespace quorvalist
