// The one console control handler of the program.
#include "host/windows/break_handler.hpp"

#include <windows.h>

namespace quorvalist::windows {

BreakState breakState;

namespace {

// How many holders asked for the handler; the program's thread alone
// counts, and the handler never reads it.
int holders = 0;

BOOL WINAPI onConsoleControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) &&
      breakState.commandRuns.load(std::memory_order_acquire)) {
    return TRUE;
  }
  if (void* console = breakState.cursorConsole.load(std::memory_order_acquire)) {
    const CONSOLE_CURSOR_INFO cursor{breakState.cursorSize.load(std::memory_order_relaxed), TRUE};
    SetConsoleCursorInfo(console, &cursor);
  }
  return FALSE;  // then the usual effect: the program ends
}

}  // namespace

void setBreakHandler() {
  if (holders++ == 0) SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void clearBreakHandler() {
  if (holders > 0 && --holders == 0) SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

}  // namespace quorvalist::windows
