// The terminal the program draws on: the user's modes and the program's,
// held by the terminal's hold with the one idempotent give-back that the
// signal handlers share (signal_handlers.cpp), and the wake-up that tells a
// waiting loop the picture may be lost.
#include "host/posix/terminal_hold.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "host/posix/signal_handlers.hpp"
#include "host/posix/signal_state.hpp"
#include "host/posix/signals.hpp"

namespace quorvalist::posix {

int terminalReader(int terminal, Descriptor& opened, bool standardInputFirst) {
  if (standardInputFirst && sameTerminal(STDIN_FILENO, terminal)) return STDIN_FILENO;
  const int access = ::fcntl(terminal, F_GETFL);
  if (access >= 0 && (access & O_ACCMODE) != O_WRONLY) return terminal;
  opened.reset(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  return opened.get() >= 0 && sameTerminal(opened.get(), terminal) ? opened.get() : -1;
}

WakePipe::WakePipe() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  for (int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  reader_.reset(ends[0]);
  writer_.reset(ends[1]);
  signalState.wakeWriter = ends[1];
}

WakePipe::~WakePipe() { signalState.wakeWriter = -1; }

void WakePipe::drain() {
  if (!open()) return;
  char buffer[64];
  while (::read(reader_.get(), buffer, sizeof buffer) > 0) {
  }
}

Waited WakePipe::wait(pollfd* waits, nfds_t count, int milliseconds) {
  // The wake-up pipe comes first; poll passes over it when there is none.
  pollfd all[4];
  if (count + 1 > std::size(all)) return Waited::failed;
  all[0] = {reader_.get(), POLLIN, 0};
  std::copy_n(waits, count, all + 1);
  const Deadline until(milliseconds);
  for (int left = milliseconds;;) {
    const int ready = ::poll(all, count + 1, left);
    if (ready < 0 && errno != EINTR) return Waited::failed;
    if (ready < 0 && open()) {
      // The signal took some of the time, not all of it.
      left = until.left();
      continue;
    }
    std::copy_n(all + 1, count, waits);
    if (ready < 0 || (all[0].revents & POLLIN) != 0) {
      drain();
      return Waited::woken;
    }
    return ready == 0 ? Waited::timedOut : Waited::ready;
  }
}

ProgramModes::ProgramModes(TerminalHold& hold, const termios& modes)
    : hold_(hold), before_(hold.programModes()) {
  hold_.applyProgramModes(modes);
}

ProgramModes::~ProgramModes() { hold_.applyProgramModes(before_); }

InputModes::InputModes(TerminalHold& hold, int handle, const termios& user, const termios& modes)
    : hold_(hold) {
  hold_.holdInput(handle, user, modes);
}

InputModes::~InputModes() { hold_.releaseInput(); }

TerminalLent::TerminalLent(TerminalHold& hold) : hold_(hold) { hold_.lend(); }

TerminalLent::~TerminalLent() { hold_.endLoan(); }

TerminalHold::TerminalHold() { terminal_.modes.handle = STDOUT_FILENO; }

TerminalHold::~TerminalHold() {
  releaseInput();
  end();
}

bool TerminalHold::held() const { return signalState.terminal == &terminal_; }

int TerminalHold::terminal() const { return terminal_.modes.handle; }

const termios& TerminalHold::userModes() const { return terminal_.modes.user; }

const termios& TerminalHold::programModes() const { return terminal_.modes.program; }

void TerminalHold::applyProgramModes(const termios& modes) {
  {
    SignalsBlocked blocked;
    terminal_.modes.program = modes;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  signalState.inForce = 1;
  setModes(terminal_.modes.handle, modes);
}

void TerminalHold::holdInput(int handle, const termios& user, const termios& modes) {
  setTerminalSignalHandlers();
  {
    SignalsBlocked blocked;
    input_.handle = handle;
    input_.user = user;
    input_.program = modes;
    signalState.input = &input_;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  signalState.inputInForce = 1;
  setModes(handle, modes);
}

void TerminalHold::releaseInput() {
  if (signalState.input != &input_) return;
  SignalsBlocked blocked;
  if (signalState.inputInForce) setModes(input_.handle, input_.user);
  signalState.inputInForce = 0;
  signalState.input = nullptr;
}

void TerminalHold::lend() {
  SignalsBlocked blocked;
  giveBackNow();
  signalState.lent = 1;
}

void TerminalHold::endLoan() {
  {
    SignalsBlocked blocked;
    signalState.lent = 0;
  }
  takeAgainNow();
}

void TerminalHold::begin(std::string_view giveBack, std::string_view takeAgain) {
  // Echo is held on the terminal drawn on, whatever the standard input is.
  termios user{};
  if (signalState.terminal != nullptr || ::tcgetattr(STDOUT_FILENO, &user) != 0) return;
  // Before anything is changed: every ending signal gives it back.
  setTerminalSignalHandlers();
  // Started in the background, the program stops here until it is in the
  // foreground (setting the modes it found answers with SIGTTOU), before
  // it takes anything: the modes the shell has while it reads its next
  // command line are not the user's, and are never given back later.
  if (::tcgetpgrp(STDOUT_FILENO) != ::getpgrp()) {
    setModes(STDOUT_FILENO, user);
    if (::tcgetattr(STDOUT_FILENO, &user) != 0) return;
  }
  termios quiet = user;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  {
    SignalsBlocked blocked;
    terminal_.modes.handle = STDOUT_FILENO;
    terminal_.modes.user = user;
    // A continuation before applyProgramModes below takes these again.
    terminal_.modes.program = quiet;
    terminal_.giveBack = giveBack;
    terminal_.takeAgain = takeAgain;
    signalState.terminal = &terminal_;
  }
  applyProgramModes(quiet);
}

void TerminalHold::end() {
  if (!held()) return;
  // Whatever reads the terminal next must get none of the answers.
  question_.await();
  // No stop or continuation in between: one after the modes and before the
  // flags would put the program's modes back for good.
  SignalsBlocked blocked;
  if (signalState.inForce) setModes(terminal_.modes.handle, terminal_.modes.user);
  signalState.inForce = 0;
  signalState.terminal = nullptr;
}

bool TerminalHold::disturbed() { return signalState.disturbed.exchange(0) != 0; }

}  // namespace quorvalist::posix
