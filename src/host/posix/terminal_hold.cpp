// The terminal the program draws on: the user's modes and the program's,
// held in one place with one idempotent restore that the signal handlers
// share, and the wake-up that tells a waiting loop the picture may be lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "host/host_system.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

namespace posix {

namespace {

// The handlers use only async-signal-safe calls (tcsetattr, write,
// sigaction, sigprocmask, raise) on this state; the main flow changes the
// stored modes only with every signal blocked, so that no handler reads
// them half written.
struct TerminalHold {
  int fd = STDOUT_FILENO;
  termios user{};
  termios program{};
  const char* giveBack = nullptr;
  std::size_t giveBackSize = 0;
  const char* takeAgain = nullptr;
  std::size_t takeAgainSize = 0;
};
TerminalHold hold;
volatile sig_atomic_t held = 0;     // from takeTerminal to giveTerminal
volatile sig_atomic_t inForce = 0;  // the program's modes and sequences are on the terminal now
volatile sig_atomic_t lent = 0;     // a command has the terminal as the user has it

// A terminal other than the one drawn on whose modes the program set (the
// key prompt's standard input), held as the terminal drawn on is: the same
// handlers give its modes back and take them again.
struct InputHold {
  int fd = -1;
  termios user{};
  termios program{};
};
InputHold input;
volatile sig_atomic_t inputHeld = 0;
volatile sig_atomic_t inputInForce = 0;
std::atomic<int> disturbed{0};      // continued or resized since terminalDisturbed looked
volatile sig_atomic_t wakeWriter = -1;
int wakeReader = -1;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

void setModesOn(int fd, const termios& modes) {
  while (::tcsetattr(fd, TCSANOW, &modes) < 0 && errno == EINTR) {
  }
}

void setModes(const termios& modes) { setModesOn(hold.fd, modes); }

// The user's modes back on `fd`, unless the program is in the background
// there (continued by bg, say): then the terminal and its modes are the
// shell's, and it keeps them.
void giveModesBack(int fd, const termios& user) {
  const pid_t front = ::tcgetpgrp(fd);
  if (front < 0 || front == ::getpgrp()) setModesOn(fd, user);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

bool terminalHeld() { return held != 0; }

bool inForeground() { return ::tcgetpgrp(held ? hold.fd : STDOUT_FILENO) == ::getpgrp(); }
int heldTerminal() { return hold.fd; }
const termios& userModes() { return hold.user; }
const termios& programModes() { return hold.program; }

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

void giveBackNow() {
  if (inputHeld && inputInForce) {
    giveModesBack(input.fd, input.user);
    inputInForce = 0;
  }
  if (!held || !inForce) return;
  // The modes before the bytes: a terminal whose output is suspended may
  // hold the write, and the user's modes must be back by then.
  giveModesBack(hold.fd, hold.user);
  inForce = 0;
  // Without waiting: output suspended (Ctrl+S) or a terminal that reads
  // nothing must not hold the end. What cannot be written now is dropped.
  // The flag is the open file's, which the shell shares, so it is put back
  // at once.
  const int flags = ::fcntl(hold.fd, F_GETFL);
  if (flags >= 0) ::fcntl(hold.fd, F_SETFL, flags | O_NONBLOCK);
  writeTo(hold.fd, {hold.giveBack, hold.giveBackSize});
  if (flags >= 0) ::fcntl(hold.fd, F_SETFL, flags);
}

void takeAgainNow(bool evenInForce) {
  if (inputHeld && (!inputInForce || evenInForce)) {
    inputInForce = 1;
    setModesOn(input.fd, input.program);
  }
  if (!held || lent || (inForce && !evenInForce)) {
    noteDisturbance();
    return;
  }
  // The flag first: an ending signal from here on gives the terminal back.
  inForce = 1;
  // From the background the kernel answers with SIGTTOU, whose handler
  // stops the program until it is in the foreground again.
  setModes(hold.program);
  writeTo(hold.fd, {hold.takeAgain, hold.takeAgainSize});
  noteDisturbance();
}

void applyProgramModes(const termios& modes) {
  {
    SignalsBlocked blocked;
    hold.program = modes;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  inForce = 1;
  setModes(modes);
}

void noteDisturbance() {
  disturbed = 1;
  wakeUp();
}

void wakeUp() {
  const int writer = wakeWriter;
  if (writer >= 0) {
    const int saved = errno;
    const char wake = 1;
    ssize_t ignored = ::write(writer, &wake, 1);  // a full pipe already wakes
    (void)ignored;
    errno = saved;
  }
}

int wakeDescriptor() { return wakeReader; }

void drainWakes() {
  if (wakeReader < 0) return;
  char buffer[64];
  while (::read(wakeReader, buffer, sizeof buffer) > 0) {
  }
}

Waited waitOrWake(pollfd* waits, nfds_t count, int milliseconds) {
  // The wake-up pipe comes first; poll passes over it when there is none.
  pollfd all[4];
  if (count + 1 > std::size(all)) return Waited::failed;
  all[0] = {wakeDescriptor(), POLLIN, 0};
  std::copy_n(waits, count, all + 1);
  const long long until = milliseconds >= 0 ? monotonicMilliseconds() + milliseconds : 0;
  for (int left = milliseconds;;) {
    const int ready = ::poll(all, count + 1, left);
    if (ready < 0 && errno != EINTR) return Waited::failed;
    if (ready < 0 && wakeDescriptor() >= 0) {
      // The signal took some of the time, not all of it.
      if (milliseconds >= 0) left = static_cast<int>(std::max(0LL, until - monotonicMilliseconds()));
      continue;
    }
    std::copy_n(all + 1, count, waits);
    if (ready < 0 || (all[0].revents & POLLIN) != 0) {
      drainWakes();
      return Waited::woken;
    }
    return ready == 0 ? Waited::timedOut : Waited::ready;
  }
}

WakePipe::WakePipe() {
  int ends[2];
  // Without a pipe to be had (no handle left) a wait still sees the signal
  // as EINTR, only later.
  if (::pipe(ends) != 0) return;
  for (int end : ends) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  reader_.reset(ends[0]);
  writer_.reset(ends[1]);
  wakeReader = ends[0];
  wakeWriter = ends[1];
}

WakePipe::~WakePipe() {
  wakeWriter = -1;
  wakeReader = -1;
}

ProgramModes::ProgramModes(const termios& modes) : before_(hold.program) { applyProgramModes(modes); }

ProgramModes::~ProgramModes() { applyProgramModes(before_); }

InputModes::InputModes(int handle, const termios& user, const termios& modes) {
  {
    SignalsBlocked blocked;
    input.fd = handle;
    input.user = user;
    input.program = modes;
    inputHeld = 1;
  }
  // The flag before the modes: an ending signal between the two finds them
  // to give back.
  inputInForce = 1;
  setModesOn(handle, modes);
}

InputModes::~InputModes() {
  SignalsBlocked blocked;
  if (inputInForce) setModesOn(input.fd, input.user);
  inputInForce = 0;
  inputHeld = 0;
}

TerminalLent::TerminalLent() {
  SignalsBlocked blocked;
  giveBackNow();
  lent = 1;
}

TerminalLent::~TerminalLent() {
  {
    SignalsBlocked blocked;
    lent = 0;
  }
  takeAgainNow();
}

}  // namespace posix

using namespace posix;

bool HostSystem::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool HostSystem::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

TerminalSize HostSystem::terminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) < 0) return {};
  return {size.ws_col, size.ws_row};
}

void HostSystem::takeTerminal(std::string_view giveBack, std::string_view takeAgain) {
  // Echo is held on the terminal drawn on, whatever the standard input is.
  termios user{};
  if (held || ::tcgetattr(STDOUT_FILENO, &user) != 0) return;
  // Started in the background, the program stops here until it is in the
  // foreground (setting the modes it found answers with SIGTTOU), before
  // it takes anything: the modes the shell has while it reads its next
  // command line are not the user's, and are never given back later.
  if (::tcgetpgrp(STDOUT_FILENO) != ::getpgrp()) {
    setModes(user);
    if (::tcgetattr(STDOUT_FILENO, &user) != 0) return;
  }
  termios quiet = user;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  {
    SignalsBlocked blocked;
    hold.fd = STDOUT_FILENO;
    hold.user = user;
    hold.giveBack = giveBack.data();
    hold.giveBackSize = giveBack.size();
    hold.takeAgain = takeAgain.data();
    hold.takeAgainSize = takeAgain.size();
    held = 1;
  }
  applyProgramModes(quiet);
}

void HostSystem::giveTerminal() {
  if (!held) return;
  // No stop or continuation in between: one after the modes and before the
  // flags would put the program's modes back for good.
  SignalsBlocked blocked;
  if (inForce) setModes(hold.user);
  inForce = 0;
  held = 0;
}

bool HostSystem::terminalDisturbed() { return disturbed.exchange(0) != 0; }

}  // namespace quorvalist
