// The POSIX host's signal dispositions, every one of them set here: every
// signal that ends the program gives the terminal back first, a stop gives
// it back until the program goes on, a continuation or a resize is recorded
// for the next frame, and while the print command runs its break keys are
// its own. The handlers are in signal_handlers.cpp, what they reach in
// signal_state.hpp.
#include "host/posix/signals.hpp"

#include <signal.h>
#include <spawn.h>

#include <bitset>

#include "host/posix/signal_handlers.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist::posix {

namespace {

// Every disposition the program sets is put here but the stop handlers'
// (setStopHandler, which the stop handler calls again itself). On the
// alternate stack, so that the terminal is given back after a stack
// overflow too; `ending`: the handler ends the program, and no other
// handler may run inside it (a continuation would take the terminal again,
// a stop stop it); `flags` besides. No SA_RESTART unless asked for: a wait
// that has no wake-up pipe still sees the signal.
void put(int signal, struct sigaction& action, bool ending, int flags) {
  if (ending) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags |= SA_ONSTACK | flags;
  ::sigaction(signal, &action, nullptr);
}

void setDisposition(int signal, void (*handler)(int), bool ending = false, int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  put(signal, action, ending, flags);
}

void setDisposition(int signal, void (*handler)(int, siginfo_t*, void*), bool ending, int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  put(signal, action, ending, SA_SIGINFO | flags);
}

// The signals whose usual effect is to end the program (SIGFPE apart: the
// arithmetic trap has its own handler).
constexpr int endingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGSEGV, SIGUSR1,
    SIGUSR2, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// True when the start left `signal` ignored (nohup, a background job): such
// a signal stays ignored, whatever is set later. Read once, on the first
// call, which setSignalHandlers makes before it sets any handler.
bool ignoredAtStart(int signal) {
  static const std::bitset<NSIG> ignored = [] {
    std::bitset<NSIG> found;
    for (int each = 1; each < NSIG; ++each) {
      struct sigaction previous {};
      if (::sigaction(each, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) found.set(each);
    }
    return found;
  }();
  return ignored[static_cast<std::size_t>(signal)];
}

// The program's handling with the print command's break keys as `breaks`
// say; the alternate stack and the arithmetic trap stay as they are.
void setCommandBreaks(CommandBreaks breaks) {
  SignalNeeds needs;
  needs.command = breaks;
  setSignalHandlers(needs);
}

}  // namespace

CommandSignals::CommandSignals() { setCommandBreaks(CommandBreaks::ignored); }

CommandSignals::~CommandSignals() {
  unfollow();
  setCommandBreaks(CommandBreaks::none);
}

void CommandSignals::follow(pid_t group, int terminal) {
  signalState.commandTerminal = terminal;
  signalState.commandGroup = group;
  following_ = true;
  setCommandBreaks(CommandBreaks::forwarded);
}

void CommandSignals::unfollow() {
  if (!following_) return;
  following_ = false;
  signalState.commandGroup = 0;
  signalState.commandTerminal = -1;
  setCommandBreaks(CommandBreaks::ignored);
}

void setSignalHandlers(const SignalNeeds& needs) {
  // What the start left is read before anything here changes it.
  ignoredAtStart(SIGINT);
  // A reader of the standard output that went away must not end the run,
  // nor may a file-size limit: the failed write is dropped, or the listing's
  // write fails with EFBIG and becomes "Disk full".
  setDisposition(SIGPIPE, SIG_IGN);
  setDisposition(SIGXFSZ, SIG_IGN);

  if (!needs.alternateStack.empty()) {
    stack_t stack{};
    stack.ss_sp = needs.alternateStack.data();
    stack.ss_size = needs.alternateStack.size();
    ::sigaltstack(&stack, nullptr);
  }
  // A signal that the user's shell ignores (nohup, a background job) stays
  // ignored.
  const bool commandRuns = needs.command != CommandBreaks::none;
  for (int signal : endingSignals) {
    if (ignoredAtStart(signal) || (commandRuns && (signal == SIGINT || signal == SIGQUIT))) continue;
    setDisposition(signal, endingHandler, true);
  }
#if defined(SIGRTMIN)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    if (!ignoredAtStart(signal)) setDisposition(signal, endingHandler, true);
  }
#endif
  signalState.alarmIgnoredAtStart = ignoredAtStart(SIGALRM);
  // SA_RESTART: the frame timer's expiry comes every frame while the run
  // draws, and no read or write may see it.
  setDisposition(SIGALRM, alarmHandler, true, SA_RESTART);
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (!ignoredAtStart(signal)) setStopHandler(signal);
  }
  setDisposition(SIGCONT, continued);
  setDisposition(SIGWINCH, resized);

  // The print command's break keys, as system(3) has them: its own while it
  // runs, ignored here or sent on to it; and its end wakes the relay's wait.
  // A break signal ignored at start stays ignored.
  if (needs.command == CommandBreaks::forwarded) {
    for (int signal : {SIGINT, SIGQUIT}) {
      if (!ignoredAtStart(signal)) setDisposition(signal, forwardBreak, false, SA_RESTART);
    }
    // Its stops and continuations (the program's own doing) wake nothing.
    setDisposition(SIGCHLD, childChanged, false, SA_RESTART | SA_NOCLDSTOP);
  } else {
    if (needs.command == CommandBreaks::ignored) {
      setDisposition(SIGINT, SIG_IGN);
      setDisposition(SIGQUIT, SIG_IGN);
    }
    setDisposition(SIGCHLD, ignoredAtStart(SIGCHLD) ? SIG_IGN : SIG_DFL);
  }

  // SA_NODEFER keeps the signal unblocked once the handler has been left
  // by the exception it throws.
  if (needs.arithmeticTrap) setDisposition(SIGFPE, arithmeticTrap, false, SA_NODEFER);
}

void alarmInterrupts(bool interrupts) {
  setDisposition(SIGALRM, alarmHandler, true, interrupts ? 0 : SA_RESTART);
}

void clearSignalHandlers() {
  for (int signal = 1; signal < NSIG; ++signal) setDisposition(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void clearSignalHandlers(posix_spawnattr_t& attributes) {
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace quorvalist::posix
