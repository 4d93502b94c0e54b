// The Win32 host's key prompt: a pause, then one key pressed, read from the
// console's input records.
#include <windows.h>

#include "host/windows/host_parts.hpp"
#include "host/windows/windows_host.hpp"

namespace quorvalist {

using namespace windows;

namespace {

bool isModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

void HostKeyboard::awaitKey(int milliseconds, WaitingScreen&) {
  Sleep(static_cast<DWORD>(milliseconds));
  HANDLE input = standardInput();
  FlushConsoleInputBuffer(input);
  // One key pressed: a key-down event of a key that types something, as the
  // PC's keyboard buffer takes it; Shift, Ctrl and Alt alone are no key.
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) return;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !isModifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  // Its release, and what else that key typed, go too.
  Sleep(static_cast<DWORD>(keyTailMilliseconds));
  FlushConsoleInputBuffer(input);
}

}  // namespace quorvalist
