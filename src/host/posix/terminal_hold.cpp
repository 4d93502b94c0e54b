// The terminal the program draws on: the user's modes and the program's,
// held by HostTerminalModes with the one idempotent give-back that the
// signal handlers share (signal_handlers.cpp), and the wake-up that tells a
// waiting loop the picture may be lost.
#include "host/posix/terminal_hold.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "host/posix/host_parts.hpp"
#include "host/posix/signal_handlers.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist {

namespace posix {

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

ProgramModes::ProgramModes(HostTerminalModes& hold, const termios& modes)
    : hold_(hold), before_(hold.programModes()) {
  hold_.applyProgramModes(modes);
}

ProgramModes::~ProgramModes() { hold_.applyProgramModes(before_); }

InputModes::InputModes(HostTerminalModes& hold, int handle, const termios& user, const termios& modes)
    : hold_(hold) {
  hold_.holdInput(handle, user, modes);
}

InputModes::~InputModes() { hold_.releaseInput(); }

TerminalLent::TerminalLent(HostTerminalModes& hold) : hold_(hold) { hold_.lend(); }

TerminalLent::~TerminalLent() { hold_.takeBack(); }

}  // namespace posix

using namespace posix;

HostTerminalModes::HostTerminalModes() : hold_(std::make_unique<Hold>()) {
  hold_->terminal.modes.handle = STDOUT_FILENO;
}

HostTerminalModes::~HostTerminalModes() {
  releaseInput();
  giveTerminal();
}

bool HostTerminalModes::held() const { return signalState.terminal == &hold_->terminal; }

int HostTerminalModes::terminal() const { return hold_->terminal.modes.handle; }

const termios& HostTerminalModes::userModes() const { return hold_->terminal.modes.user; }

const termios& HostTerminalModes::programModes() const { return hold_->terminal.modes.program; }

void HostTerminalModes::applyProgramModes(const termios& modes) {
  {
    SignalsBlocked blocked;
    hold_->terminal.modes.program = modes;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  signalState.inForce = 1;
  setModes(hold_->terminal.modes.handle, modes);
}

void HostTerminalModes::holdInput(int handle, const termios& user, const termios& modes) {
  HeldModes& input = hold_->input;
  {
    SignalsBlocked blocked;
    input.handle = handle;
    input.user = user;
    input.program = modes;
    signalState.input = &input;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  signalState.inputInForce = 1;
  setModes(handle, modes);
}

void HostTerminalModes::releaseInput() {
  if (signalState.input != &hold_->input) return;
  SignalsBlocked blocked;
  if (signalState.inputInForce) setModes(hold_->input.handle, hold_->input.user);
  signalState.inputInForce = 0;
  signalState.input = nullptr;
}

void HostTerminalModes::lend() {
  SignalsBlocked blocked;
  giveBackNow();
  signalState.lent = 1;
}

void HostTerminalModes::takeBack() {
  {
    SignalsBlocked blocked;
    signalState.lent = 0;
  }
  takeAgainNow();
}

void HostTerminalModes::takeTerminal(std::string_view giveBack, std::string_view takeAgain) {
  // Echo is held on the terminal drawn on, whatever the standard input is.
  termios user{};
  if (signalState.terminal != nullptr || ::tcgetattr(STDOUT_FILENO, &user) != 0) return;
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
    hold_->terminal.modes.handle = STDOUT_FILENO;
    hold_->terminal.modes.user = user;
    // A continuation before applyProgramModes below takes these again.
    hold_->terminal.modes.program = quiet;
    hold_->terminal.giveBack = giveBack;
    hold_->terminal.takeAgain = takeAgain;
    signalState.terminal = &hold_->terminal;
  }
  applyProgramModes(quiet);
}

void HostTerminalModes::giveTerminal() {
  if (!held()) return;
  // No stop or continuation in between: one after the modes and before the
  // flags would put the program's modes back for good.
  SignalsBlocked blocked;
  if (signalState.inForce) setModes(hold_->terminal.modes.handle, hold_->terminal.modes.user);
  signalState.inForce = 0;
  signalState.terminal = nullptr;
}

bool HostTerminalModes::terminalDisturbed() { return signalState.disturbed.exchange(0) != 0; }

}  // namespace quorvalist
