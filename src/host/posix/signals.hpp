// The POSIX host's signal dispositions, every one of them set by the one
// routine here and cleared by the other; the handlers themselves are in
// signal_handlers.cpp.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvalist::posix {

// How large the alternate stack for the signal handlers is.
constexpr std::size_t alternateStackSize = 64 * 1024;

// The print command's break keys (SIGINT and SIGQUIT) and its end (SIGCHLD).
enum class CommandBreaks : std::uint8_t {
  none,       // no command runs: the break keys end the program
  ignored,    // a command runs: they are ignored, its own alone
  forwarded,  // it runs in a session of its own: they go on to it, and its
              // end wakes the wait on the wake-up pipe
};

// What the run needs of the signals beyond its start's handling.
struct SignalNeeds {
  // Where the handlers run, so that the terminal is given back after a
  // stack overflow too;
  // empty: the stack stays as it is.
  std::span<char> alternateStack;
  // The arithmetic trap is in force: SIGFPE's handler throws at the
  // trapping instruction. False: SIGFPE stays as it is.
  bool arithmeticTrap = false;
  CommandBreaks command = CommandBreaks::none;
};

// Puts the program's handlers on every signal that ends or stops it, and on
// continuation and resize, SIGFPE's when `needs` has it, and the print
// command's break keys as `needs` says. A signal ignored at start stays
// ignored. Called again with other needs, it keeps what it found at start.
void setSignalHandlers(const SignalNeeds& needs);
// With `interrupts`, the frame timer's signal ends a system call that waits
// (EINTR) instead of letting it go on, for a wait that must see it
// (FrameInterrupts); else it goes on, as setSignalHandlers has it.
void alarmInterrupts(bool interrupts);
// Gives every signal its usual handling and unblocks them all: what a child
// does before it becomes another program. Async-signal-safe.
void clearSignalHandlers();
// The same for a program started by posix_spawn: its attributes are set so
// that it starts as clearSignalHandlers leaves a process.
void clearSignalHandlers(posix_spawnattr_t& attributes);

// While alive, the print command runs: Ctrl+C and Ctrl+\ are its own, as
// system(3) has it (SIGINT and SIGQUIT are ignored, unless `follow` sends
// them on); afterwards the program's own handling is back. Each change goes
// through setSignalHandlers.
class CommandSignals {
 public:
  CommandSignals();
  ~CommandSignals();
  CommandSignals(const CommandSignals&) = delete;
  CommandSignals& operator=(const CommandSignals&) = delete;

  // While `group` runs the command in a session of its own on the
  // pseudo-terminal whose program side is `terminal`, until unfollow: a
  // stop of the program by a signal stops the command too, and it goes on
  // when the program does; SIGINT and SIGQUIT that the program gets go to
  // the process group in the foreground on that terminal (unless ignored
  // at start); and a change of the program's children
  // (SIGCHLD: the command's end) wakes whoever waits on the wake-up pipe.
  void follow(pid_t group, int terminal);
  // No command followed any more: the break signals are ignored again, and
  // SIGCHLD has the handling it had.
  void unfollow();

 private:
  bool following_ = false;
};

}  // namespace quorvalist::posix
