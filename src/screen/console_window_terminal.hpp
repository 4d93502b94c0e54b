// Shows a Display in a console window: the window is a grid of character
// and attribute cells like the PC's text memory, so each frame has the
// window scroll its cells as the display scrolled them, then writes the
// changed cells of each row straight into it, with the same attribute bytes
// and the code page 437 glyphs. The display's row 1, column 1 is the
// window's corner; a window with fewer rows than the display shows the rows
// around the cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/console_window.hpp"
#include "host/frame_pace.hpp"
#include "screen/display.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class ConsoleWindowTerminal final : public Terminal {
 public:
  // `window` is held from the first frame on; `pace` paces the frames.
  ConsoleWindowTerminal(std::unique_ptr<ConsoleWindow> window, FramePace& pace);
  ConsoleWindowTerminal(const ConsoleWindowTerminal&) = delete;
  ConsoleWindowTerminal& operator=(const ConsoleWindowTerminal&) = delete;
  // The window, when finish did not release it, releases itself.
  ~ConsoleWindowTerminal() override = default;

  void present(const Display& display) override;
  void presentWhenDue(const Display& display) override;
  void ringBell() override { bellPending_ = true; }
  void finish(const Display& display) override;
  void handOver(const Display& display) override;
  // Reads back what the command left in the window, its cells and its
  // cursor, so that the display and the window agree again.
  void takeBack(Display& display) override;

 private:
  void start();
  // How much of the display the window shows from its corner.
  ConsoleExtent room(const Display& display);
  // Has the window make the display's scrolls since the last frame, over
  // the `rows` x `columns` of it that the window shows.
  void applyScrolls(const Display& display, int rows, int columns);
  void placeCursor(const Display& display, int rows, int columns);
  void setCursorVisible(bool visible);
  // The cells shown of the display's row `row`.
  ConsoleCell* shownRow(int row);

  std::unique_ptr<ConsoleWindow> window_;
  bool started_ = false;
  bool finished_ = false;
  int view_ = 1;  // the display's row shown on the window's first row
  // What the window shows, width x height of the display; a cell of
  // `unknown` is drawn with the next frame.
  std::vector<ConsoleCell> shown_;
  int shownWidth_ = 0;
  std::uint64_t scrollsApplied_ = 0;
  bool cursorShown_ = true;
  // Where the window's cursor stands, in the window's rows and columns; 0:
  // not known.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  FramePace& pace_;
  bool bellPending_ = false;
};

}  // namespace quorvalist
