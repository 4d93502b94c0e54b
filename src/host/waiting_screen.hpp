// What a host call that waits (the key prompt, a command on a terminal of
// its own) needs of the screen: declared here, implemented by the screen.
#pragma once

#include <string_view>

namespace quorvalist {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize&) const = default;
};

// The screen as a host call that waits sees it. While the program waits for
// a key or for a command, the host hands it what a command on a terminal of
// its own writes, and has it shown again when the terminal's picture may be
// lost: the program was stopped and continued, or the terminal resized.
class WaitingScreen {
 public:
  // The display's size: a command's own terminal is made this size.
  virtual TerminalSize size() const = 0;
  // Puts what the command wrote onto the display, as the system console
  // puts its output there, and shows it in the next frame; the host calls
  // redraw within FramePace::frameMilliseconds of the last output.
  virtual void commandOutput(std::string_view bytes) = 0;
  // Shows the display now (whole, when the terminal's picture was lost).
  virtual void redraw() = 0;

 protected:
  ~WaitingScreen() = default;
};

}  // namespace quorvalist
