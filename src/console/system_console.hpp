// The system console: where the failure report goes. On a terminal it writes
// at the display's cursor the way the PC's teletype output does (its own line
// ends and whole-screen scrolling, the colours already in the cells);
// otherwise it writes to the standard output.
#pragma once

#include <string_view>

#include "console/display.hpp"
#include "console/standard_output.hpp"
#include "console/terminal.hpp"

namespace quorvalist {

class SystemConsole {
 public:
  // `terminal` null: the standard output is not the terminal.
  SystemConsole(Display& display, StandardOutput& output, Terminal* terminal)
      : display_(display), output_(output), terminal_(terminal) {}

  void write(std::string_view bytes);

 private:
  void lineFeed();

  Display& display_;
  StandardOutput& output_;
  Terminal* terminal_;
};

}  // namespace quorvalist
