// The terminal a unit test's console opens on a fake standard output: the
// escape-sequence terminal, on every host, so that its bytes can be read.
#pragma once

#include <memory>

#include "screen/ansi_terminal.hpp"

namespace quorvalist::testing {

inline std::unique_ptr<Terminal> openAnsiTerminal(StandardOutput& output, TerminalModes& modes,
                                                  TerminalCapabilities& capabilities, Clock& clock) {
  return std::make_unique<AnsiTerminal>(output, modes, capabilities, clock);
}

}  // namespace quorvalist::testing
