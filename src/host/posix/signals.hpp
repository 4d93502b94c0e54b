// The POSIX host's signal dispositions, every one of them set by the one
// routine here and cleared by the other; the handlers themselves are in
// signal_handlers.cpp.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <cstdint>
#include <optional>

namespace quorvalist::posix {

// The print command's break keys (SIGINT and SIGQUIT) and its end (SIGCHLD).
enum class CommandBreaks : std::uint8_t {
  none,       // no command runs: the break keys end the program
  ignored,    // a command runs: they are ignored, its own alone
  forwarded,  // it runs in a session of its own: they go on to it, and its
              // end wakes the wait on the wake-up pipe
};

// What the run needs of the signals now, beyond the start's: a reader of the
// standard output that went away must not end the run, nor may a file-size
// limit (SIGPIPE and SIGXFSZ are ignored from the start on).
struct SignalNeeds {
  // The terminal is about to be held, or drawn on in frames: every signal
  // that ends or stops the program gives it back first, on an alternate
  // stack (so after a stack overflow too); a stop takes it again when the
  // program goes on, a continuation and a resize are recorded, and the
  // frame timer's alarm marks the next frame due. Once asked for, kept.
  bool terminal = false;
  // The arithmetic trap: SIGFPE's handler throws at the trapping
  // instruction. Once asked for, kept.
  bool arithmeticTrap = false;
  // The print command's break keys, when given; else as they are.
  std::optional<CommandBreaks> command;
};

// Puts in place what `needs` asks for and is not yet in force, and touches
// no other signal: a run at a file or a pipe that holds no terminal has
// SIGPIPE and SIGXFSZ ignored and SIGFPE trapped, and every other signal as
// it found it. A signal ignored at start stays ignored (the frame timer's
// alarm apart, whose handler then ends the program by no alarm sent).
void setSignalHandlers(const SignalNeeds& needs);
// With `interrupts`, the frame timer's signal ends a system call that waits
// (EINTR) instead of letting it go on, for a wait that must see it
// (FrameInterrupts); else it goes on, as setSignalHandlers has it.
void alarmInterrupts(bool interrupts);
// setSignalHandlers for the terminal about to be held or drawn on.
inline void setTerminalSignalHandlers() {
  SignalNeeds needs;
  needs.terminal = true;
  setSignalHandlers(needs);
}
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
