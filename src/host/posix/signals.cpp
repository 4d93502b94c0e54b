// The POSIX host's signal dispositions, every one of them set here: every
// signal that ends the program gives the terminal back first, a stop gives
// it back until the program goes on, a continuation or a resize is recorded
// for the next frame, and while the print command runs its break keys are
// its own. What the handlers reach is in signal_state.hpp.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#if defined(__linux__)
#include <dirent.h>
#include <sys/syscall.h>
#endif

#include <bitset>
#include <cerrno>

#include "host/posix/posix_host.hpp"
#include "host/posix/signal_state.hpp"

namespace quorvalist::posix {

namespace {

// Every disposition the program sets is put here. On the alternate stack,
// so that a stack overflow is given back too; `ending`: the handler ends
// the program, and no other handler may run inside it (a continuation would
// take the terminal again, a stop stop it); `flags` besides. No SA_RESTART
// unless asked for: a wait that has no wake-up pipe still sees the signal.
// The handling before goes into `before` when it is given.
void put(int signal, struct sigaction& action, bool ending, int flags, struct sigaction* before) {
  if (ending) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags |= SA_ONSTACK | flags;
  ::sigaction(signal, &action, before);
}

void setDisposition(int signal, void (*handler)(int), bool ending = false, int flags = 0,
                    struct sigaction* before = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  put(signal, action, ending, flags, before);
}

void setDisposition(int signal, void (*handler)(int, siginfo_t*, void*), bool ending, int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  put(signal, action, ending, SA_SIGINFO | flags, nullptr);
}

void raiseUsual(int signal) {
  setDisposition(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

extern "C" void endingHandler(int signal) { endBySignal(signal); }

// SIGALRM is both the frame timer's and an ending signal: the timer's
// expiry is told apart by its code and value, which no other sender can
// give (kill and sigqueue give SI_USER and SI_QUEUE).
extern "C" void alarmHandler(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER && info->si_value.sival_ptr == &signalState.frameDue) {
    signalState.frameDue = 1;
    return;
  }
  if (!signalState.alarmIgnoredAtStart) endBySignal(signal);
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

#if defined(__linux__)
// The print command as the stop handler finds it in /proc: the processes of
// its session, and of every session one of them started (a nested run's own
// command). On the handler's stack, the alternate one (64 KiB).
struct CommandProcesses {
  static constexpr int most = 1024;
  pid_t members[most];
  int memberCount = 0;
  pid_t sessions[64];
  int sessionCount = 0;
  alignas(dirent64) char entries[8192];
};

bool listed(const pid_t* set, int count, pid_t value) {
  for (int i = 0; i < count; ++i) {
    if (set[i] == value) return true;
  }
  return false;
}

// Reads a decimal number at `at`, leaving `at` after it; -1 if none is there.
long long readNumber(const char*& at) {
  if (*at < '0' || *at > '9') return -1;
  long long value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) value = value * 10 + (*at - '0');
  return value;
}

// The parent and the session of process `name` (its /proc entry), from its
// stat line: pid (comm) state ppid pgrp session ... False once it is gone.
bool readStat(const char* name, pid_t& parent, pid_t& session) {
  char path[32] = "/proc/";
  std::size_t length = 6;
  for (const char* at = name; *at != '\0' && length < sizeof path - 6; ++at) path[length++] = *at;
  for (const char* at = "/stat"; *at != '\0'; ++at) path[length++] = *at;
  path[length] = '\0';
  const int stat = ::open(path, O_RDONLY | O_CLOEXEC);
  if (stat < 0) return false;
  char line[512];
  const ssize_t count = ::read(stat, line, sizeof line - 1);
  ::close(stat);
  if (count <= 0) return false;
  line[count] = '\0';
  // The command name may hold any byte, ")" among them, but nothing after it does.
  const char* end = nullptr;
  for (const char* at = line; *at != '\0'; ++at) {
    if (*at == ')') end = at;
  }
  if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ') return false;
  const char* at = end + 4;
  const long long ppid = readNumber(at);
  if (ppid < 0 || *at++ != ' ' || readNumber(at) < 0 || *at++ != ' ') return false;
  const long long sid = readNumber(at);
  if (sid < 0) return false;
  parent = static_cast<pid_t>(ppid);
  session = static_cast<pid_t>(sid);
  return true;
}

// One pass over /proc: `signal` to every process of the sessions found so
// far, and to every child of one of them, whose session joins them; SIGCONT
// only to those not kept in the list, the list's are continued afterwards.
// False when /proc cannot be read; `grown` when the pass found a new
// process.
bool signalPass(CommandProcesses& found, int signal, bool& grown) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  for (;;) {
    const long count = ::syscall(SYS_getdents64, proc, found.entries, sizeof found.entries);
    if (count <= 0) break;
    for (long at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(found.entries + at);
      at += entry->d_reclen;
      const char* cursor = entry->d_name;
      const long long number = readNumber(cursor);
      if (number <= 0 || *cursor != '\0') continue;
      const pid_t process = static_cast<pid_t>(number);
      pid_t parent = 0, session = 0;
      if (!readStat(entry->d_name, parent, session)) continue;
      const bool inSession = listed(found.sessions, found.sessionCount, session);
      if (!inSession && !listed(found.members, found.memberCount, parent)) continue;
      if (!inSession && found.sessionCount < static_cast<int>(sizeof found.sessions / sizeof found.sessions[0])) {
        found.sessions[found.sessionCount++] = session;
      }
      bool kept = listed(found.members, found.memberCount, process);
      if (!kept && found.memberCount < CommandProcesses::most) {
        found.members[found.memberCount++] = process;
        grown = kept = true;
      }
      if (signal != SIGCONT || !kept) ::kill(process, signal);
    }
  }
  ::close(proc);
  return true;
}
#endif

// Sends `signal` to the whole print command: every process of its session
// (every process group in it: a job-control script's workers) and of every
// session that one of them started (a nested run's own command). Where the
// host gives no list of processes (no /proc), only the command's process
// group gets it. Safe in a signal handler.
void signalCommand(pid_t group, int signal) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  bool listedAll = false;
#if defined(__linux__)
  CommandProcesses found;
  found.memberCount = 0;
  found.sessions[0] = group;  // the command leads its session
  found.sessionCount = 1;
  // Again while a pass finds new processes: a child listed before its parent
  // is only seen as the command's on the next pass.
  bool grown = true;
  for (int pass = 0; pass < 4 && grown; ++pass) {
    grown = false;
    if (!signalPass(found, signal, grown)) break;
    listedAll = true;
  }
  // The stop went to parents before their children, as /proc lists them
  // mostly; the children go on first, so that no parent (a job-control
  // shell waiting for its jobs) ever sees them stopped.
  if (signal == SIGCONT) {
    for (int i = found.memberCount; i-- > 0;) ::kill(found.members[i], SIGCONT);
  }
#endif
  if (!listedAll) ::kill(-group, signal);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The signals that stop the program: Ctrl+Z, and reading or setting the
// terminal from the background.
sigset_t stopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, signal);
  return stops;
}

extern "C" void stopBySignal(int signal);

// The stop handler on `signal`: no other stop runs inside it until it has
// gone on (the handler unblocks them itself).
void setStopHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = stopBySignal;
  action.sa_mask = stopSignals();
  action.sa_flags = SA_ONSTACK;
  ::sigaction(signal, &action, nullptr);
}

// The terminal is given back, the program stops, and is taken again when it
// goes on. A stop that the kernel discards (an orphaned process group)
// returns at once. The whole print command stops and goes on with it;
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

}  // namespace

// Every signal whose usual effect ends the program: the terminal is given
// back, then the signal takes its usual effect, so the program ends by it.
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

namespace {

// The command's end wakes the relay's wait: no look at it on every pass.
extern "C" void childChanged(int) {
  const int saved = errno;
  wakeUp();
  errno = saved;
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
  if (needs.arithmeticTrap != nullptr) setDisposition(SIGFPE, needs.arithmeticTrap, false, SA_NODEFER);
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
