// The POSIX host's terminal: escape sequences on the standard output.
#include "screen/ansi_terminal.hpp"
#include "host_terminal.hpp"

namespace quorvalist {

std::unique_ptr<Terminal> openHostTerminal(StandardOutput& output, TerminalModes& modes,
                                           TerminalCapabilities& capabilities, Clock& clock) {
  return std::make_unique<AnsiTerminal>(output, modes, capabilities, clock);
}

}  // namespace quorvalist
