// The Win32 host's terminal: the console window of the standard output.
#include <windows.h>

#include "screen/host_terminal.hpp"
#include "screen/windows_console.hpp"

namespace quorvalist {

std::unique_ptr<Terminal> openHostTerminal(StandardOutput&, TerminalModes&, TerminalCapabilities&,
                                           Clock& clock) {
  return std::make_unique<WindowsConsole>(GetStdHandle(STD_OUTPUT_HANDLE), clock);
}

}  // namespace quorvalist
