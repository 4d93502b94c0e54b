// The screen's parts, set up once from what the standard output is: a
// terminal drawn on (the Display mirrored onto the terminal opened there), a
// terminal that takes plain text, or a file or pipe (the screen's text
// written there).
#pragma once

#include <memory>

#include "host/terminal_capabilities.hpp"
#include "host/waiting_screen.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/system_console.hpp"
#include "screen/terminal.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

class ScreenParts {
 public:
  // True when the standard output is a terminal that is drawn on, for which
  // the program opens its terminal. A terminal that acts on no escape
  // sequence (TERM=dumb) gets the screen's plain text instead, as a
  // redirected standard output does, but with the board's bytes as glyphs;
  // it still counts as a terminal for the key prompt.
  static bool drawsOn(TerminalCapabilities& capabilities);

  // `terminal`: the one opened on the standard output when drawsOn, else
  // null. Everything the screen writes goes through `output`.
  ScreenParts(StandardOutput& output, TerminalCapabilities& capabilities, std::unique_ptr<Terminal> terminal);
  ScreenParts(const ScreenParts&) = delete;
  ScreenParts& operator=(const ScreenParts&) = delete;

  TextScreen& textScreen() { return *screen_; }
  SystemConsole& systemConsole() { return systemConsole_; }
  // Where a command shows what it writes: the system console at a
  // terminal; null when the command is to inherit the standard handles.
  WaitingScreen* commandScreen() { return terminal_ ? &systemConsole_ : nullptr; }

 private:
  Display display_;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<TextScreen> screen_;
  SystemConsole systemConsole_;
};

}  // namespace quorvalist
