// The console control handler, which Windows calls for Ctrl+C, Ctrl+Break
// and the console's closing, and what it reaches. It is set and cleared
// here alone; the rest of the host only changes the state below.
#pragma once

#include <atomic>

namespace quorvalist::windows {

// What the handler (onConsoleControl, break_handler.cpp) reads. Windows
// calls it on a thread of its own, while the program goes on: each item is
// a lock-free atomic, written by the program's thread alone.
struct BreakState {
  // The console whose cursor a break shows again before the program ends,
  // or null: set by the console window from its hold to its release.
  std::atomic<void*> cursorConsole{nullptr};
  // The size of that cursor then, its shape; stored before cursorConsole.
  std::atomic<unsigned long> cursorSize{25};
  // True while a started command runs: Ctrl+C and Ctrl+Break are its alone.
  std::atomic<bool> commandRuns{false};
};
static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<unsigned long>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

extern BreakState breakState;

// The handler is set from the first call of setBreakHandler to the last
// matching clearBreakHandler: each holder of a part of breakState calls
// both, in the program's thread.
void setBreakHandler();
void clearBreakHandler();

}  // namespace quorvalist::windows
