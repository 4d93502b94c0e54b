// The terminal of the host the program is built for, as the composition root
// opens it: the terminal's screen through escape sequences on POSIX, the
// console window that the host opens on Win32. CMake builds one of
// host_terminal_posix.cpp and host_terminal_windows.cpp into the program,
// beside main.cpp, so that the screen room itself never opens anything.
#pragma once

#include <memory>

#include "host/frame_pace.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"
#include "screen/standard_output.hpp"
#include "screen/terminal.hpp"

namespace quorvalist {

// Opens the host's terminal on the standard output, which is one.
std::unique_ptr<Terminal> openHostTerminal(StandardOutput& output, TerminalModes& modes,
                                           TerminalCapabilities& capabilities, Clock& clock);

}  // namespace quorvalist
