// The POSIX host's terminal: escape sequences on the standard output.
#include "host/host_parts.hpp"
#include "host_terminal.hpp"
#include "screen/ansi_terminal.hpp"

namespace quorvalist {

std::unique_ptr<Terminal> openHostTerminal(HostParts& host, StandardOutput& output) {
  return std::make_unique<AnsiTerminal>(output, host.modes, host.capabilities, host.pace);
}

}  // namespace quorvalist
