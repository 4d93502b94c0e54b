// Everything the run shows and writes through, set up from what the standard
// output is: a terminal (the Display mirrored onto it) or a file or pipe (the
// screen's text written there).
#pragma once

#include <memory>
#include <optional>

#include "host/frame_pace.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"
#include "screen/display.hpp"
#include "screen/standard_output.hpp"
#include "screen/system_console.hpp"
#include "screen/terminal.hpp"
#include "screen/text_screen.hpp"

namespace quorvalist {

// Opens the terminal on the standard output when it is one: the host's
// (openHostTerminal), or another for a test.
using TerminalOpener = std::unique_ptr<Terminal> (*)(StandardOutput& output, TerminalModes& modes,
                                                     TerminalCapabilities& capabilities,
                                                     Clock& clock);

class Console {
 public:
  // What the terminal is and can show decides the console's shape, once;
  // the modes and the clock go to the terminal opened.
  Console(StandardStreams& streams, TerminalModes& modes, TerminalCapabilities& capabilities,
          Clock& clock, TerminalOpener openTerminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  StandardOutput& output() { return output_; }
  TextScreen& screen() { return screen_; }
  SystemConsole& systemConsole() { return systemConsole_; }
  // Where a command shows what it writes: the system console at a
  // terminal; null when the command is to inherit the standard handles.
  WaitingScreen* commandScreen() { return terminal_ ? &systemConsole_ : nullptr; }

 private:
  StandardOutput output_;
  Display display_;
  std::unique_ptr<Terminal> terminal_;
  // At a terminal that is not drawn on: the glyphs it is sent.
  std::optional<GlyphTable> plainGlyphs_;
  TextScreen screen_;
  SystemConsole systemConsole_;
};

}  // namespace quorvalist
