// The Win32 host's console as the terminal: whether the standard handles
// are one, its size, and the terminal held (nothing to hold here).
#include <windows.h>

#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

bool HostTerminalCapabilities::inputIsTerminal() { return isConsole(standardInput()); }

bool HostTerminalCapabilities::outputIsTerminal() { return isConsole(standardOutput()); }

TerminalSize HostTerminalCapabilities::terminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(standardOutput(), &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

// Keys typed while we draw never reach the console's screen: only a line
// read with echo would show them. (Wine's console on a terminal leaves the
// terminal's own echo on until it reads, which no console mode changes.)
// Nor has the console modes or sequences to give back on a signal, or a
// stop and continuation (job control has no counterpart here); the console
// window is released by the screen that holds it.
void HostTerminalModes::holdTerminal(std::string_view, std::string_view) {}
void HostTerminalModes::releaseTerminal() {}
// The console takes code points and colour attributes of its own: no TERM,
// COLORTERM or locale character set has a say in what it shows.
TerminalTraits HostTerminalCapabilities::terminalTraits() { return {}; }
std::string HostTerminalCapabilities::inTerminalCharacterSet(char32_t) { return {}; }
// Nothing is asked: the console's cells take one glyph each, whatever its width.
bool HostTerminalCapabilities::askCursorColumn(std::string_view, std::string_view) { return false; }
CursorAnswer HostTerminalCapabilities::cursorAnswer() { return {}; }
CursorAnswer HostTerminalCapabilities::awaitCursorAnswer() { return {}; }

// The console window keeps its cells whatever happens to it.
bool HostTerminalModes::terminalDisturbed() { return false; }

}  // namespace quorvalist
