// The screen room reaching the Win32 host's break state and the console
// itself, as an include of "screen/../host/windows/break_handler.hpp" would
// let it: declared here as that header declares them.
#include <windows.h>

namespace quorvalist::windows {
struct BreakState;
extern BreakState breakState;
}  // namespace quorvalist::windows

void* breakCursor() { return &quorvalist::windows::breakState; }
void* consoleOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
