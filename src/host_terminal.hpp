// The terminal of the host the program is built for, as the program's own
// sources open it for the screen: the terminal's screen through escape
// sequences on POSIX, the console window of the Win32 host. CMake builds one
// of host_terminal_posix.cpp and host_terminal_windows.cpp into the
// program, beside main.cpp, so that the screen room itself never opens
// anything.
#pragma once

#include <memory>

#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

class HostParts;

// Opens the host's terminal on the standard output, which is one to draw on
// (ScreenParts::drawsOn); what it sends goes through `output`.
std::unique_ptr<Terminal> openHostTerminal(HostParts& host, StandardOutput& output);

}  // namespace quorvalist
