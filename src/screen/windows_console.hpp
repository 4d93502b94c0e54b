// Shows a Display in the Win32 console window: the console's screen buffer
// is a grid of character and attribute cells like the PC's text memory, so
// each frame has the console scroll its cells as the display scrolled them,
// then writes the changed cells of each row straight into it, with the same
// attribute bytes and the code page 437 glyphs. The display's row 1, column
// 1 is the top left corner of the window as it was at start; a window with
// fewer rows than the display shows the rows around the cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "host/clock.hpp"
#include "screen/display.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class WindowsConsole final : public Terminal {
 public:
  // `console` is the standard output's console handle; `clock` paces the
  // frames.
  WindowsConsole(void* console, Clock& clock);
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  // Shows the cursor again, in its shape from start, if finish did not.
  ~WindowsConsole() override;

  void present(const Display& display) override;
  void presentWhenDue(const Display& display) override;
  void ringBell() override { bellPending_ = true; }
  void finish(const Display& display) override;
  void handOver(const Display& display) override;
  // Reads back what the command left in the window, its cells and its
  // cursor, so that the display and the console agree again.
  void takeBack(Display& display) override;

 private:
  struct Shown {
    char16_t unit = 0;
    std::uint16_t attribute = 0xFFFF;  // no attribute byte: never equal to a cell's
  };

  void start();
  // Has the console make the display's scrolls since the last frame, over
  // the `rows` x `columns` of it that the window shows.
  void applyScrolls(const Display& display, int rows, int columns);
  void placeCursor(const Display& display, int rows, int columns);
  void setCursorVisible(bool visible);

  void* console_;
  bool started_ = false;
  bool finished_ = false;
  int left_ = 0;  // the window's corner in the screen buffer
  int top_ = 0;
  int view_ = 1;  // the display's row shown on the window's first row
  std::vector<Shown> shown_;  // what the window shows, width x height of the display
  int shownWidth_ = 0;
  std::uint64_t scrollsApplied_ = 0;
  bool cursorShown_ = true;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  Clock& clock_;
  bool bellPending_ = false;
};

}  // namespace quorvalist
