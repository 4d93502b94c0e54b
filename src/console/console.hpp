// Everything the run shows and writes through, set up from what the standard
// output is: a terminal (the Display mirrored onto it) or a file or pipe (the
// screen's text written there).
#pragma once

#include <memory>

#include "console/display.hpp"
#include "console/standard_output.hpp"
#include "console/system.hpp"
#include "console/system_console.hpp"
#include "console/terminal.hpp"
#include "console/text_screen.hpp"

namespace quorvalist {

class Console {
 public:
  explicit Console(System& system);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  System& system() { return system_; }
  StandardOutput& output() { return output_; }
  Display& display() { return display_; }
  TextScreen& screen() { return screen_; }
  SystemConsole& systemConsole() { return systemConsole_; }
  // Null when the standard output is not the terminal.
  Terminal* terminal() { return terminal_.get(); }
  // Where a command shows what it writes: the system console at a
  // terminal; null when the command is to inherit the standard handles.
  WaitingScreen* commandScreen() { return terminal_ ? &systemConsole_ : nullptr; }

 private:
  System& system_;
  StandardOutput output_;
  Display display_;
  std::unique_ptr<Terminal> terminal_;
  TextScreen screen_;
  SystemConsole systemConsole_;
};

}  // namespace quorvalist
