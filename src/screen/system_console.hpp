// The system console: where the failure report goes, and what a command
// writes while it runs on a terminal of its own. On a terminal it writes at
// the display's cursor the way the PC's teletype output does (its own line
// ends, tabs and whole-screen scrolling, the colours already in the cells);
// otherwise it writes to the standard output.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "host/waiting_screen.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class SystemConsole final : public WaitingScreen {
 public:
  // `terminal` null: the standard output is not the terminal.
  SystemConsole(Display& display, StandardOutput& output, Terminal* terminal)
      : display_(display), output_(output), terminal_(terminal) {}

  // Writes `bytes` and shows them at once: a key prompt or the end may
  // follow.
  void write(std::string_view bytes);

  TerminalSize size() const override { return {display_.width(), display_.height()}; }
  // Written as the report is, shown with the next frame.
  void commandOutput(std::string_view bytes) override;
  void redraw() override;

 private:
  // Written by the teletype's rules, then shown now or when the frame is due.
  void show(std::string_view bytes, bool now);
  void teletype(std::string_view bytes);
  void put(char byte);
  // Puts the bytes up to the first one the teletype acts on, as many as the
  // cursor's row takes, and moves the cursor past them; gives their count.
  std::size_t putRun(std::string_view bytes);
  void lineFeed();

  Display& display_;
  StandardOutput& output_;
  Terminal* terminal_;
};

}  // namespace quorvalist
