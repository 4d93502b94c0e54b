// The POSIX host's signal dispositions, every one of them set here, each
// when the run comes to need it: from the moment the terminal is held every
// signal that ends the program gives it back first, a stop gives it back
// until the program goes on, a continuation or a resize is recorded for the
// next frame; and while the print command runs its break keys are its own.
// The handlers are in signal_handlers.cpp, what they reach in
// signal_state.hpp.
#include "host/posix/signals.hpp"

#include <signal.h>
#include <spawn.h>

#include <bitset>

#include "host/posix/signal_handlers.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist::posix {

namespace {

// The action of every disposition the program sets but the stop handlers'
// (setStopHandler, which the stop handler calls again itself). On the
// alternate stack, so that the terminal is given back after a stack
// overflow too; `ending`: the handler ends the program, and no other
// handler may run inside it (a continuation would take the terminal again,
// a stop stop it); `flags` besides. No SA_RESTART unless asked for: a wait
// that has no wake-up pipe still sees the signal.
struct sigaction actionOf(void (*handler)(int), bool ending = false, int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (ending) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = SA_ONSTACK | flags;
  return action;
}

struct sigaction actionOf(void (*handler)(int, siginfo_t*, void*), bool ending, int flags) {
  struct sigaction action = actionOf(SIG_DFL, ending, SA_SIGINFO | flags);
  action.sa_sigaction = handler;
  return action;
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

// Where the handlers run once the terminal's are set: a page of it is
// touched only when one runs there.
alignas(16) char alternateStack[64 * 1024];

// What is in force, and what the start left on each signal the program has
// changed: learnt at its first change, so that no signal is asked about
// that the run leaves alone.
struct InForce {
  std::bitset<NSIG> known;    // the start's disposition is known
  std::bitset<NSIG> ignored;  // and was to ignore it
  bool started = false;
  bool terminal = false;
  bool arithmeticTrap = false;
  CommandBreaks command = CommandBreaks::none;
};
InForce inForce;

// Puts `action` on `signal`, and learns what the start left there. A signal
// that the start left ignored (nohup, a background job) stays ignored,
// unless `evenIgnored`: put back at once, with every signal blocked around
// the change, which discards one that came meanwhile. Returns true when
// the start left it ignored.
bool change(int signal, const struct sigaction& action, bool evenIgnored = false) {
  const auto at = static_cast<std::size_t>(signal);
  if (inForce.known[at]) {
    if (evenIgnored || !inForce.ignored[at]) ::sigaction(signal, &action, nullptr);
    return inForce.ignored[at];
  }
  struct sigaction previous {};
  ::sigaction(signal, &action, &previous);
  inForce.known.set(at);
  // A program that exec starts has no handler: only ignoring survives it.
  if (previous.sa_handler != SIG_IGN) return false;
  inForce.ignored.set(at);
  if (!evenIgnored) ::sigaction(signal, &previous, nullptr);
  return true;
}

// True when the start left `signal` ignored; asked once, without a change.
bool ignoredAtStart(int signal) {
  const auto at = static_cast<std::size_t>(signal);
  if (!inForce.known[at]) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) inForce.ignored.set(at);
    inForce.known.set(at);
  }
  return inForce.ignored[at];
}

// What the start left on `signal`, put back; nothing for one never changed.
void restore(int signal) {
  const auto at = static_cast<std::size_t>(signal);
  if (!inForce.known[at]) return;
  const struct sigaction action = actionOf(inForce.ignored[at] ? SIG_IGN : SIG_DFL);
  ::sigaction(signal, &action, nullptr);
}

// The handlers that give the terminal back, and those that record what
// happens to it; the break keys are the command's step's.
void setTerminalHandlers() {
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  const struct sigaction ending = actionOf(endingHandler, true);
  for (int signal : endingSignals) {
    if (signal != SIGINT && signal != SIGQUIT) change(signal, ending);
  }
#if defined(SIGRTMIN)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) change(signal, ending);
#endif
  // SA_RESTART: the frame timer's expiry comes every frame while the run
  // draws, and no read or write may see it. Its handler is needed even
  // where the start ignored SIGALRM, and ends the program by no sent alarm
  // then.
  signalState.alarmIgnoredAtStart = change(SIGALRM, actionOf(alarmHandler, true, SA_RESTART), true);
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (!ignoredAtStart(signal)) setStopHandler(signal);
  }
  change(SIGCONT, actionOf(continued), true);
  change(SIGWINCH, actionOf(resized), true);
}

// The print command's break keys, as system(3) has them: its own while it
// runs, ignored here or sent on to it; and its end wakes the relay's wait.
// A break signal ignored at start stays ignored. No command: they end the
// program, giving the terminal back where its handlers are in force.
void setBreakHandlers(CommandBreaks breaks) {
  for (int signal : {SIGINT, SIGQUIT}) {
    switch (breaks) {
      case CommandBreaks::forwarded:
        change(signal, actionOf(forwardBreak, false, SA_RESTART));
        break;
      case CommandBreaks::ignored:
        change(signal, actionOf(SIG_IGN), true);
        break;
      case CommandBreaks::none:
        if (inForce.terminal) {
          change(signal, actionOf(endingHandler, true));
        } else {
          restore(signal);
        }
        break;
    }
  }
  if (breaks == CommandBreaks::forwarded) {
    // Its stops and continuations (the program's own doing) wake nothing.
    change(SIGCHLD, actionOf(childChanged, false, SA_RESTART | SA_NOCLDSTOP), true);
  } else {
    restore(SIGCHLD);
  }
}

// The program's handling with the print command's break keys as `breaks`
// say; the rest stays as it is.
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
  if (!inForce.started) {
    // Ours whatever the start left: the failed write is dropped, or the
    // listing's write fails with EFBIG and becomes "Disk full".
    inForce.started = true;
    for (int signal : {SIGPIPE, SIGXFSZ}) {
      const struct sigaction ignore = actionOf(SIG_IGN);
      ::sigaction(signal, &ignore, nullptr);
    }
  }
  if (needs.arithmeticTrap && !inForce.arithmeticTrap) {
    // SA_NODEFER keeps the signal unblocked once the handler has been left
    // by the exception it throws.
    inForce.arithmeticTrap = true;
    const struct sigaction trap = actionOf(arithmeticTrap, false, SA_NODEFER);
    ::sigaction(SIGFPE, &trap, nullptr);
  }
  const bool terminal = needs.terminal && !inForce.terminal;
  const CommandBreaks breaks = needs.command.value_or(inForce.command);
  if (!terminal && breaks == inForce.command) return;
  // What the start left is learnt as each signal changes: none may come in
  // between and find a handler on a signal that the start ignored.
  SignalsBlocked blocked;
  if (terminal) {
    setTerminalHandlers();
    inForce.terminal = true;
  }
  setBreakHandlers(breaks);
  inForce.command = breaks;
}

void alarmInterrupts(bool interrupts) {
  SignalsBlocked blocked;
  if (!interrupts && !inForce.terminal) {
    // No frame timer of the screen's to serve: as the start left it.
    restore(SIGALRM);
    return;
  }
  signalState.alarmIgnoredAtStart =
      change(SIGALRM, actionOf(alarmHandler, true, interrupts ? 0 : SA_RESTART), true);
}

void clearSignalHandlers() {
  const struct sigaction usual = actionOf(SIG_DFL);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &usual, nullptr);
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
