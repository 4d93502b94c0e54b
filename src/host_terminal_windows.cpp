// The Win32 host's terminal: the console window of the standard output,
// whose cells are written directly.
#include "host/host_parts.hpp"
#include "host_terminal.hpp"
#include "screen/console_window_terminal.hpp"

namespace quorvalist {

std::unique_ptr<Terminal> openHostTerminal(HostParts& host, StandardOutput&) {
  return std::make_unique<ConsoleWindowTerminal>(host.openConsoleWindow(), host.pace);
}

}  // namespace quorvalist
