// The terminal drawn on as the POSIX host holds it: what HostTerminalModes
// keeps, the scoped guards that change its modes for a while, the wake-up
// pipe that every wait watches, and how the terminal is read.
#pragma once

#include <poll.h>
#include <termios.h>

#include <cstdint>

#include "host/posix/descriptor.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist {

class HostTerminalModes;

namespace posix {

// What HostTerminalModes holds: the terminal drawn on, and an input
// terminal apart (the key prompt's standard input at TERM=dumb, or when the
// standard input and output are two terminals). The signal handlers reach
// both through signal_state.hpp while they are held.
struct Hold {
  HeldTerminal terminal;
  HeldModes input;
};

// A handle that reads the terminal drawn on, `terminal`: the standard input
// when `standardInputFirst` and it is that terminal, the terminal's own
// handle when it was opened for reading, else /dev/tty (opened into
// `opened`) when that is the same terminal; -1 when none is.
int terminalReader(int terminal, Descriptor& opened, bool standardInputFirst);

// What a wait on the wake-up pipe saw.
enum class Waited : std::uint8_t { ready, woken, timedOut, failed };

// While alive, a noted disturbance or wake-up ends its waits. One at a
// time, around a wait.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  // False when no pipe could be had (no handle left): a wait then sees a
  // signal as EINTR, only later.
  bool open() const { return reader_.get() >= 0; }
  // Waits in poll until one of the `count` descriptors of `waits` is ready
  // (their revents tell which), a disturbance or wake-up is noted, or
  // `milliseconds` pass (forever when negative). A signal without a wake-up
  // (the frame timer's) does not end the wait; without a pipe every signal
  // counts as woken. On woken the wake-ups are drained. failed: poll
  // refused for another reason than a signal.
  Waited wait(pollfd* waits, nfds_t count, int milliseconds);

 private:
  void drain();

  Descriptor reader_;
  Descriptor writer_;
};

// While alive, `modes` are the program's own modes on the terminal drawn
// on; afterwards the ones before are in force again, on every path out.
class ProgramModes {
 public:
  ProgramModes(HostTerminalModes& hold, const termios& modes);
  ~ProgramModes();
  ProgramModes(const ProgramModes&) = delete;
  ProgramModes& operator=(const ProgramModes&) = delete;

 private:
  HostTerminalModes& hold_;
  termios before_;
};

// While alive, `modes` are in force on `handle`, held by `hold` as an input
// terminal apart (HostTerminalModes::holdInput); `user`, the modes it had,
// come back when it goes.
class InputModes {
 public:
  InputModes(HostTerminalModes& hold, int handle, const termios& user, const termios& modes);
  ~InputModes();
  InputModes(const InputModes&) = delete;
  InputModes& operator=(const InputModes&) = delete;

 private:
  HostTerminalModes& hold_;
};

// While alive, the terminal drawn on is a command's, as the user has it
// (HostTerminalModes::lend); it is taken again at the end.
class TerminalLent {
 public:
  explicit TerminalLent(HostTerminalModes& hold);
  ~TerminalLent();
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;

 private:
  HostTerminalModes& hold_;
};

}  // namespace posix
}  // namespace quorvalist
