// Everything that runs in a signal handler of the POSIX host: the handlers
// and all that they call, and nothing else. What they reach of the
// program's state is in signal_state.hpp; which signal gets which handler is
// decided in signals.cpp.
//
// The handlers, and every call each makes (through the routines below):
//   endingHandler   every signal whose usual effect ends the program:
//                   endBySignal
//   endBySignal     sigfillset, sigprocmask, giveBackNow, signalCommand,
//                   raiseUsual, _exit
//   alarmHandler    SIGALRM: nothing for the frame timer's; endBySignal for
//                   a sent one
//   stopBySignal    SIGTSTP, SIGTTIN, SIGTTOU: signalCommand, awaitAnswersNow,
//                   giveBackNow, tcgetpgrp, getpgrp, raiseUsual, sigemptyset,
//                   sigaddset, sigdelset, sigprocmask, sigaction, takeAgainNow
//   continued       SIGCONT: takeAgainNow, or noteDisturbance inside a stop
//   resized         SIGWINCH: noteDisturbance
//   childChanged    SIGCHLD while the print command runs on its own
//                   terminal: wakeUp
//   forwardBreak    SIGINT and SIGQUIT while it runs there: tcgetpgrp, kill
//   arithmeticTrap  SIGFPE once the trap is in force: throw, or endBySignal
// and the routines they share:
//   raiseUsual      sigaction, sigemptyset, sigaddset, sigprocmask, raise
//   giveBackNow     sigfillset, sigprocmask, tcgetpgrp, getpgrp, setModes,
//                   fcntl, writeTo
//   takeAgainNow    setModes, writeTo, noteDisturbance
//   noteDisturbance wakeUp
//   wakeUp          write
//   setModes        tcsetattr, through uninterrupted (descriptor.hpp), which
//                   calls nothing but its argument
//   writeTo         write
//   awaitAnswersNow (terminal_question.cpp) tcgetpgrp, getpgrp, and
//                   takeAnswers: clock_gettime, poll, read
//   signalCommand   (command_processes_proc.cpp) sigfillset, sigprocmask,
//                   kill, and over /proc open, read, close and
//                   syscall(SYS_getdents64), then for a stop clock_gettime
//                   and poll; (command_processes_group.cpp) kill alone
// Every one is on POSIX's list of async-signal-safe functions but two:
// - syscall(SYS_getdents64), the /proc walk's read of the directory. On
//   Linux, the one host that builds the walk, it is the plain system call:
//   glibc's syscall() takes no lock, allocates nothing and sets nothing but
//   errno, which every handler keeps. readdir, the listed way to read a
//   directory, may allocate.
// - the throw of the arithmetic trap, which allocates its exception and
//   unwinds. A trap raised by an instruction of the program is synchronous:
//   it strikes at an instruction of ours, never inside the allocator or a
//   lock, and the program is built with -fnon-call-exceptions so that the
//   unwinding finds the handler covering it.
// Every handler runs on the alternate stack, so that the terminal is given
// back after a stack overflow too, and keeps errno as it found it.
//
// Which handlers only record the event and leave the work to the program's
// loop, as tmux's do: the frame timer's alarm (a flag the next look reads),
// the resize and the print command's end (a flag and a byte on the wake-up
// pipe, which every wait of the program watches). The others cannot: the
// loop may be blocked in the kernel, in a write to a pipe or FIFO that is
// not read or to a terminal whose output is suspended, in the open of a
// FIFO, in the wait for the print command, where no wake-up reaches it.
// - An ending signal gives the terminal back and ends the program now,
//   whatever the loop waits for.
// - A stop gives the terminal back before the program stops, and the shell
//   waits for that stop to happen; the answers of a question still on their
//   way are taken first (at most until their time is up), or the shell
//   would read them.
// - A continuation puts the program's modes back at once: keys typed while
//   the loop is still blocked would echo otherwise.
// - The break keys go on to the print command at once, as at its own
//   terminal; two calls, no more than recording them would take.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/arithmetic_trap.hpp"
#include "host/posix/command_processes.hpp"
#include "host/posix/descriptor.hpp"
#include "host/posix/signal_handlers.hpp"
#include "host/posix/signal_state.hpp"
#include "host/posix/terminal_question.hpp"

namespace quorvalist::posix {

std::size_t writeTo(int handle, std::string_view bytes, int* refusal) {
  if (refusal != nullptr) *refusal = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && refusal != nullptr) *refusal = errno;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  return done;
}

void setModes(int handle, const termios& modes) {
  uninterrupted([&] { return ::tcsetattr(handle, TCSANOW, &modes); });
}

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsBlocked::~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

namespace {

// The user's modes back on `held`'s terminal, unless the program is in the
// background there (continued by bg, say): then the terminal and its modes
// are the shell's, and it keeps them.
void giveModesBack(const HeldModes& held) {
  const pid_t front = ::tcgetpgrp(held.handle);
  if (front < 0 || front == ::getpgrp()) setModes(held.handle, held.user);
}

// The give-back itself, inside giveBackNow.
void giveBack() {
  const HeldModes* input = signalState.input;
  if (input != nullptr && signalState.inputInForce) {
    giveModesBack(*input);
    signalState.inputInForce = 0;
  }
  const HeldTerminal* held = signalState.terminal;
  if (held == nullptr || !signalState.inForce) return;
  // The modes before the bytes: a terminal whose output is suspended may
  // hold the write, and the user's modes must be back by then.
  giveModesBack(held->modes);
  signalState.inForce = 0;
  // Without waiting: output suspended (Ctrl+S) or a terminal that reads
  // nothing must not hold the end. What cannot be written now is dropped.
  // The flag is the open file's, which the shell shares, so it is put back
  // at once.
  const int handle = held->modes.handle;
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  writeTo(handle, held->giveBack);
  if (flags >= 0) ::fcntl(handle, F_SETFL, flags);
}

// True while the program is in the foreground of the terminal drawn on (or
// of the standard output).
bool inForeground() {
  const HeldTerminal* held = signalState.terminal;
  return ::tcgetpgrp(held != nullptr ? held->modes.handle : STDOUT_FILENO) == ::getpgrp();
}

// `signal` with its usual effect, now.
void raiseUsual(int signal) {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  ::sigaction(signal, &usual, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace

void giveBackNow() {
  // No handler runs inside: an end that lands in a stop's give-back, after
  // the flags and before the file's own flag is put back, would leave the
  // shell's terminal file non-blocking.
  SignalsBlocked blocked;
  giveBack();
}

void takeAgainNow(bool evenInForce) {
  const HeldModes* input = signalState.input;
  if (input != nullptr && (!signalState.inputInForce || evenInForce)) {
    signalState.inputInForce = 1;
    setModes(input->handle, input->program);
  }
  const HeldTerminal* held = signalState.terminal;
  if (held == nullptr || signalState.lent || (signalState.inForce && !evenInForce)) {
    noteDisturbance();
    return;
  }
  // The flag first: an ending signal from here on gives the terminal back.
  signalState.inForce = 1;
  // From the background the kernel answers with SIGTTOU, whose handler
  // stops the program until it is in the foreground again.
  setModes(held->modes.handle, held->modes.program);
  writeTo(held->modes.handle, held->takeAgain);
  noteDisturbance();
}

void noteDisturbance() {
  signalState.disturbed = 1;
  wakeUp();
}

void wakeUp() {
  const int writer = signalState.wakeWriter;
  if (writer >= 0) {
    const int saved = errno;
    const char wake = 1;
    ssize_t ignored = ::write(writer, &wake, 1);  // a full pipe already wakes
    (void)ignored;
    errno = saved;
  }
}

void endBySignal(int signal) {
  // Nothing else runs from here on: a continuation (kill %1 sends SIGTERM,
  // then SIGCONT) may not take the terminal again, nor a stop hold the end.
  // With SIGTTOU blocked, giving the modes back from the background stops
  // nothing either.
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  giveBackNow();
  // A print command that a stop of the program stopped goes on, so that the
  // hang-up of its terminal, as the program ends, ends it too. The kernel
  // lets the session's leader and every group it orphans go on by itself;
  // not a process group whose parent lives on in another group of the
  // session (a job of a job-control job that ignores the hang-up).
  if (const pid_t group = signalState.commandGroup; group > 0) signalCommand(group, SIGCONT);
  raiseUsual(signal);
  // Should the signal raised again not end it, the program ends with the
  // status that a shell gives a program ended by it.
  ::_exit(128 + signal);
}

sigset_t stopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, signal);
  return stops;
}

void setStopHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = stopBySignal;
  action.sa_mask = stopSignals();
  action.sa_flags = SA_ONSTACK;
  ::sigaction(signal, &action, nullptr);
}

extern "C" void endingHandler(int signal) { endBySignal(signal); }

// SIGALRM is both the frame timer's and an ending signal: the timer's
// expiry is told apart by its code and value, which no other sender can
// give (kill and sigqueue give SI_USER and SI_QUEUE).
extern "C" void alarmHandler(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER &&
      info->si_value.sival_ptr == &signalState.frameTimeElapsed) {
    signalState.frameTimeElapsed = 1;
    return;
  }
  if (!signalState.alarmIgnoredAtStart) endBySignal(signal);
}

// A stop that the kernel discards (an orphaned process group) returns at
// once. The whole print command stops and goes on with the program;
// SIGSTOP, because the command's group has no parent in its session, and
// the kernel discards the stop keys' signals there.
extern "C" void stopBySignal(int signal) {
  const int saved = errno;
  // Until the handler is set again, a continuation leaves the terminal
  // given back: a second Ctrl+Z meanwhile meets the usual stop, and must
  // find the user's modes in force.
  signalState.stopping = 1;
  const pid_t group = signalState.commandGroup;
  if (group > 0) signalCommand(group, SIGSTOP);
  awaitAnswersNow();
  giveBackNow();
  // A stop for the terminal from the background is no longer due once the
  // shell has given the terminal back (fg gives it before it continues the
  // job, so a continuation never comes before this look and is lost).
  if ((signal != SIGTTOU && signal != SIGTTIN) || !inForeground()) raiseUsual(signal);
  // Going on: the handler again, with no stop in between, and only then the
  // terminal taken again. The other stops are let in before that, so that
  // setting the modes from the background (after bg) stops the program
  // until fg.
  const sigset_t stops = stopSignals();
  ::sigprocmask(SIG_BLOCK, &stops, nullptr);
  setStopHandler(signal);
  signalState.stopping = 0;
  sigset_t others = stops;
  sigdelset(&others, signal);
  ::sigprocmask(SIG_UNBLOCK, &others, nullptr);
  takeAgainNow();
  if (group > 0) signalCommand(group, SIGCONT);
  errno = saved;
}

extern "C" void continued(int) {
  const int saved = errno;
  if (signalState.stopping) {
    // Inside a stop: its handler takes the terminal again once it is set
    // again.
    noteDisturbance();
  } else {
    // Stopped by SIGSTOP or from outside, the terminal was not given back,
    // but the shell may have set its own modes meanwhile: the program's go
    // on again (takeAgainNow notes the disturbance).
    takeAgainNow(true);
  }
  errno = saved;
}

extern "C" void resized(int) { noteDisturbance(); }

// The command's end wakes the relay's wait: no look at it on every pass.
extern "C" void childChanged(int) {
  const int saved = errno;
  wakeUp();
  errno = saved;
}

// While the print command runs on its own terminal, the break signals the
// program gets (Ctrl+C and Ctrl+\ at the terminal drawn on) go to the
// process group in the foreground there, as the keys typed there would.
extern "C" void forwardBreak(int signal) {
  const int saved = errno;
  pid_t target = signalState.commandGroup;
  if (const int terminal = signalState.commandTerminal; terminal >= 0) {
    const pid_t front = ::tcgetpgrp(terminal);
    if (front > 0) target = front;
  }
  if (target > 0) ::kill(-target, signal);
  errno = saved;
}

void arithmeticTrap(int signal, siginfo_t* info, void*) {
  const int code = info != nullptr ? info->si_code : 0;
  switch (code) {
    case FPE_INTOVF:
      throw ArithmeticTrap{ArithmeticTrap::Kind::overflow};
    case FPE_INTDIV:
    case FPE_FLTDIV:
    case FPE_FLTOVF:
    case FPE_FLTUND:
    case FPE_FLTRES:
    case FPE_FLTINV:
    case FPE_FLTSUB:
      throw ArithmeticTrap{ArithmeticTrap::Kind::division};
    default:
      // Sent by another process (kill, sigqueue, tgkill): no trap, an end
      // like any other.
      endBySignal(signal);
  }
}

}  // namespace quorvalist::posix
