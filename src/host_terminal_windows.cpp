// The Win32 host's terminal: the console window of the standard output.
#include "host/console_window.hpp"
#include "screen/console_window_terminal.hpp"
#include "host_terminal.hpp"

namespace quorvalist {

std::unique_ptr<Terminal> openHostTerminal(StandardOutput&, TerminalModes&, TerminalCapabilities&,
                                           Clock& clock) {
  return std::make_unique<ConsoleWindowTerminal>(openConsoleWindow(), clock);
}

}  // namespace quorvalist
