// The terminal drawn on as the POSIX host holds it: the hold itself, which
// the terminal modes, the keyboard, the launcher and the capabilities share
// (with its question, terminal_question.hpp), the scoped guards that change
// its modes for a while, the wake-up pipe that every wait watches, and how
// the terminal is read.
#pragma once

#include <poll.h>
#include <termios.h>

#include <cstdint>
#include <string_view>

#include "host/posix/descriptor.hpp"
#include "host/posix/signal_state.hpp"
#include "host/posix/terminal_question.hpp"

namespace quorvalist::posix {

// The terminal the program draws on, the standard output: from begin to end
// it is held, the user's modes are kept, and every end and stop gives them
// back (the signal handlers reach what is held through signal_state.hpp,
// and it changes here only with every signal blocked). The one owner of
// every mode the program sets on a terminal of the user's: the terminal
// drawn on, and an input terminal apart (the key prompt's standard input at
// TERM=dumb, or when the standard input and output are two terminals).
class TerminalHold {
 public:
  TerminalHold();
  // Ends the hold if it is still held.
  ~TerminalHold();
  TerminalHold(const TerminalHold&) = delete;
  TerminalHold& operator=(const TerminalHold&) = delete;

  // TerminalModes::holdTerminal: the terminal is held, echo off.
  void begin(std::string_view giveBack, std::string_view takeAgain);
  // TerminalModes::releaseTerminal: the answers of a question on their way
  // waited for, the user's modes back, and held no more.
  void end();
  // TerminalModes::terminalDisturbed.
  bool disturbed();

  // True from begin to end.
  bool held() const;
  // The descriptor of the terminal drawn on.
  int terminal() const;
  // The modes the user had when the terminal was taken.
  const termios& userModes() const;
  // The modes the program has in force while it draws.
  const termios& programModes() const;
  // Makes `modes` the program's own, so that a stop and a continuation keep
  // them, and puts them in force.
  void applyProgramModes(const termios& modes);
  // Puts `modes` in force on `handle`, a terminal other than the one drawn
  // on, held as that one is until releaseInput: every ending signal and
  // stop gives it `user`, the modes it had, and a continuation `modes`
  // again. One such terminal at a time.
  void holdInput(int handle, const termios& user, const termios& modes);
  // The input terminal's `user` modes back, and it is held no more.
  void releaseInput();
  // The terminal drawn on becomes a command's, as the user has it: given
  // back now, and not taken again by a continuation until endLoan.
  void lend();
  // The loan is over: the terminal is taken again.
  void endLoan();
  // The question asked of the terminal drawn on.
  TerminalQuestion& question() { return question_; }

 private:
  HeldTerminal terminal_;
  HeldModes input_;
  TerminalQuestion question_{*this};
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
  ProgramModes(TerminalHold& hold, const termios& modes);
  ~ProgramModes();
  ProgramModes(const ProgramModes&) = delete;
  ProgramModes& operator=(const ProgramModes&) = delete;

 private:
  TerminalHold& hold_;
  termios before_;
};

// While alive, `modes` are in force on `handle`, held by `hold` as an input
// terminal apart (TerminalHold::holdInput); `user`, the modes it had, come
// back when it goes.
class InputModes {
 public:
  InputModes(TerminalHold& hold, int handle, const termios& user, const termios& modes);
  ~InputModes();
  InputModes(const InputModes&) = delete;
  InputModes& operator=(const InputModes&) = delete;

 private:
  TerminalHold& hold_;
};

// While alive, the terminal drawn on is a command's, as the user has it
// (TerminalHold::lend); it is taken again at the end.
class TerminalLent {
 public:
  explicit TerminalLent(TerminalHold& hold);
  ~TerminalLent();
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;

 private:
  TerminalHold& hold_;
};

}  // namespace quorvalist::posix
