#include "console/host_system.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/ansi_terminal.hpp"
#include "console/run_error.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace quorvalist {

namespace {

enum class Operation : std::uint8_t { open, create, read, write, other };

// The one place where host errors become fault classes (see system.hpp).
HostFault classify(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      // Opening without creating: the name itself is absent. Creating: only
      // a missing directory can answer ENOENT.
      if (operation == Operation::open) return HostFault::notFound;
      return HostFault::pathNotFound;
    case ENOTDIR:
      return HostFault::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ESPIPE:
      return HostFault::accessDenied;
    case EMFILE:
    case ENFILE:
      return HostFault::noHandle;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return operation == Operation::create ? HostFault::noDirectoryEntry : HostFault::diskFull;
    case EFBIG:
      return HostFault::diskFull;
    case EAGAIN:
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
      return HostFault::sharingConflict;
    case EROFS:
      return HostFault::writeProtected;
    case ENXIO:
    case ENODEV:
      return HostFault::unknownUnit;
    case EIO:
      return operation == Operation::write ? HostFault::writeFault : HostFault::deviceError;
#if defined(ENOMEDIUM)
    case ENOMEDIUM:
      return HostFault::notReady;
#endif
#if defined(EMEDIUMTYPE)
    case EMEDIUMTYPE:
      return HostFault::unknownMedium;
#endif
    default:
      return HostFault::otherRefusal;
  }
}

FileResult openWith(const char* name, int flags, Operation operation) {
  int handle;
  do {
    handle = ::open(name, flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return {-1, classify(errno, operation)};
  return {handle, HostFault::none};
}

bool sameLetters(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// The entry of the current directory that is `name` in other letters'
// case, the first in byte order; empty when there is none.
std::string inOtherCase(const char* name) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("."), ::closedir);
  if (!directory) return {};
  std::string first;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (sameLetters(entry->d_name, name) && (first.empty() || first > entry->d_name)) {
      first = entry->d_name;
    }
  }
  return first;
}

// ---------------------------------------------------------------------------
// The terminal the program draws on, as the signal handlers see it. The
// handlers use only async-signal-safe calls (tcsetattr, write, sigaction,
// sigprocmask, raise) on this state; the main flow changes the stored modes
// only with every signal blocked, so that no handler reads them half
// written.

struct TerminalHold {
  int fd = STDOUT_FILENO;
  termios user{};     // the user's modes, given back at every end and stop
  termios program{};  // the modes the program has in force while it draws
  const char* giveBack = nullptr;
  std::size_t giveBackSize = 0;
  const char* takeAgain = nullptr;
  std::size_t takeAgainSize = 0;
};
TerminalHold hold;
volatile sig_atomic_t held = 0;     // from takeTerminal to giveTerminal
volatile sig_atomic_t inForce = 0;  // the program's modes and sequences are on the terminal now
std::atomic<int> disturbed{0};      // continued or resized since terminalDisturbed looked
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

// Writes all of `bytes` unless the handle refuses; safe in a signal handler.
void writeTo(int handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

void setModes(const termios& modes) {
  while (::tcsetattr(hold.fd, TCSANOW, &modes) < 0 && errno == EINTR) {
  }
}

// The terminal as the user had it. Safe in a signal handler.
void giveBackNow() {
  if (!held || !inForce) return;
  inForce = 0;
  setModes(hold.user);
  writeTo(hold.fd, {hold.giveBack, hold.giveBackSize});
}

// The terminal as the program draws on it, after a stop. Safe in a signal
// handler. From the background the kernel answers with SIGTTOU, whose
// handler stops the program until it is in the foreground again.
void takeAgainNow() {
  if (!held || inForce) return;
  while (::tcsetattr(hold.fd, TCSANOW, &hold.program) < 0 && errno == EINTR) {
    if (inForce) return;  // a continuation inside the wait took it already
  }
  inForce = 1;
  writeTo(hold.fd, {hold.takeAgain, hold.takeAgainSize});
  disturbed = 1;
}

// Makes `modes` the program's own, so that a stop and a continuation keep
// them, and puts them in force.
void applyProgramModes(const termios& modes) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  hold.program = modes;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  setModes(modes);
  inForce = 1;
}

void setDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // On the alternate stack, so that a stack overflow is given back too. No
  // SA_RESTART: a wait for a key or for a command sees the signal and shows
  // the screen again.
  action.sa_flags = SA_ONSTACK;
  ::sigaction(signal, &action, nullptr);
}

void raiseUsual(int signal) {
  setDisposition(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// Every signal whose usual effect ends the program: the terminal is given
// back, then the signal takes its usual effect, so the program ends by it.
extern "C" void endBySignal(int signal) {
  giveBackNow();
  raiseUsual(signal);
  // Should the signal raised again not end it, the program ends with the
  // status that a shell gives a program ended by it.
  ::_exit(128 + signal);
}

// Ctrl+Z, and reading or setting the terminal from the background: the
// terminal is given back, the program stops, and is taken again when it goes
// on. A stop that the kernel discards (an orphaned process group) returns at
// once.
extern "C" void stopBySignal(int signal) {
  const int saved = errno;
  giveBackNow();
  raiseUsual(signal);
  setDisposition(signal, stopBySignal);
  takeAgainNow();
  errno = saved;
}

extern "C" void continued(int) {
  const int saved = errno;
  // Stopped by SIGSTOP or from outside, the terminal was not given back, but
  // the shell may have set its own modes meanwhile: the program's go on again.
  if (held) {
    inForce = 0;
    takeAgainNow();
  }
  disturbed = 1;
  errno = saved;
}

extern "C" void resized(int) { disturbed = 1; }

// A trap raised by an instruction of the program is synchronous: it strikes
// at an instruction of ours, never inside the allocator, so throwing (and
// allocating the error) from here is safe. SA_NODEFER keeps the signal
// unblocked once the handler has been left by the exception. A SIGFPE that
// another process sent is no trap: it ends the program like any other.
void arithmeticTrap(int signal, siginfo_t* info, void*) {
  const int code = info != nullptr ? info->si_code : 0;
  switch (code) {
    case FPE_INTOVF:
      throw RunError(6);
    case FPE_INTDIV:
    case FPE_FLTDIV:
    case FPE_FLTOVF:
    case FPE_FLTUND:
    case FPE_FLTRES:
    case FPE_FLTINV:
    case FPE_FLTSUB:
      throw RunError(11);
    default:
      endBySignal(signal);
  }
}

// The signals whose usual effect is to end the program (SIGFPE apart).
constexpr int endingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGSEGV, SIGUSR1,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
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

bool ignoredAtStart(int signal) {
  struct sigaction previous {};
  ::sigaction(signal, nullptr, &previous);
  return previous.sa_handler == SIG_IGN;
}

// Where a signal handler runs when the stack itself has overflowed.
alignas(16) char alternateStack[64 * 1024];

// The standard handles that the program was started without get the null
// device, so that a file the run opens never becomes one of them: the
// screen's text would go into the board's own file.
void openStandardHandles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
    int placeholder = ::open("/dev/null", O_RDWR);
    // Without a null device any handle will hold the place; what is written
    // to it is lost, as a failed write to the standard output is.
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY);
    if (placeholder >= 0 && placeholder != handle) {
      ::dup2(placeholder, handle);
      ::close(placeholder);
    }
  }
}

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         first.st_rdev == second.st_rdev;
}

// ---------------------------------------------------------------------------
// Finding the shipped interpreter.

// Only a file that no user but its owner and root can change, owned by root
// or by the user running the program, in directories that no other user can
// change, runs as the program's own interpreter. A sticky directory of
// root's, such as /tmp, lets no other user rename or remove what is not
// theirs.
bool trustworthy(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return false;
  struct stat file {};
  if (::stat(resolved, &file) != 0 || !S_ISREG(file.st_mode) || ::access(resolved, X_OK) != 0) {
    return false;
  }
  const uid_t user = ::geteuid();
  const auto ownedWell = [&](const struct stat& status) {
    return status.st_uid == 0 || status.st_uid == user;
  };
  if (!ownedWell(file) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  // Every directory from the file's own up to the root.
  const std::string_view real(resolved);
  for (std::size_t end = real.find_last_of('/'); end != std::string_view::npos;
       end = end == 0 ? std::string_view::npos : real.find_last_of('/', end - 1)) {
    const std::string directory(real.substr(0, end == 0 ? 1 : end));
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0 || !ownedWell(status)) return false;
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !((status.st_mode & S_ISVTX) != 0 && status.st_uid == 0)) return false;
  }
  return true;
}

// The executable's resolved real path, or empty where the host does not
// tell it (no /proc). Never the name the program was started by, which
// anyone can choose.
std::string executablePath() {
#if defined(__APPLE__)
  char buffer[PATH_MAX];
  std::uint32_t size = sizeof buffer;
  char resolved[PATH_MAX];
  if (::_NSGetExecutablePath(buffer, &size) == 0 && ::realpath(buffer, resolved) != nullptr) {
    return resolved;
  }
  return {};
#else
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0 || buffer[0] != '/') return {};
  return std::string(buffer, static_cast<std::size_t>(length));
#endif
}

// ---------------------------------------------------------------------------
// Launching a command.

// While a command runs, Ctrl+C and Ctrl+\ are its own, as system(3) has it.
class BreakKeysIgnored {
 public:
  BreakKeysIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &savedInt_);
    ::sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~BreakKeysIgnored() {
    ::sigaction(SIGINT, &savedInt_, nullptr);
    ::sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  BreakKeysIgnored(const BreakKeysIgnored&) = delete;
  BreakKeysIgnored& operator=(const BreakKeysIgnored&) = delete;

 private:
  struct sigaction savedInt_ {}, savedQuit_ {};
};

class Descriptor {
 public:
  explicit Descriptor(int handle = -1) : handle_(handle) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return handle_; }
  void reset(int handle = -1) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = handle;
  }

 private:
  int handle_;
};

Launch launchFailure(int error) {
  return error == ENOMEM || error == EAGAIN ? Launch::noMemory : Launch::refused;
}

// Starts the program on the standard handles and waits for its end.
Launch runInherited(const char* path, char* const* argv) {
  // The child starts with every signal's usual handling and none blocked:
  // our ignored signals and our handlers are not its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, path, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return launchFailure(error);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return Launch::ended;
}

// A pseudo-terminal of the screen's size for the command, its modes those
// of the user's terminal.
struct PseudoTerminal {
  Descriptor master;
  std::string slave;
};

bool openPseudoTerminal(PseudoTerminal& pty, TerminalSize size) {
  pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (pty.master.get() < 0 || ::grantpt(pty.master.get()) != 0 ||
      ::unlockpt(pty.master.get()) != 0) {
    return false;
  }
  ::fcntl(pty.master.get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(pty.master.get(), F_SETFL, ::fcntl(pty.master.get(), F_GETFL) | O_NONBLOCK);
  const char* name = ::ptsname(pty.master.get());
  if (name == nullptr) return false;
  pty.slave = name;
  Descriptor slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) return false;
  ::tcsetattr(slave.get(), TCSANOW, &hold.user);
  winsize window{};
  window.ws_col = static_cast<unsigned short>(size.columns);
  window.ws_row = static_cast<unsigned short>(size.rows);
  ::ioctl(pty.master.get(), TIOCSWINSZ, &window);
  return true;
}

// Starts the program as the leader of a session of its own whose
// controlling terminal is the pseudo-terminal, on its standard handles.
Launch startOnTerminal(const PseudoTerminal& pty, const char* path, char* const* argv, pid_t& child) {
  int report[2];
  if (::pipe(report) != 0) return launchFailure(errno);
  Descriptor reader(report[0]), writer(report[1]);
  ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
  const char* slave = pty.slave.c_str();
  // No handler of ours may run in the child before it has the usual ones.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  child = ::fork();
  const int forkError = errno;
  if (child != 0) ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (child < 0) return launchFailure(forkError);
  if (child == 0) {
    // Only async-signal-safe calls until the program runs.
    ::setsid();
    const int terminal = ::open(slave, O_RDWR);
#if defined(TIOCSCTTY)
    if (terminal >= 0) ::ioctl(terminal, TIOCSCTTY, 0);
#endif
    if (terminal >= 0) {
      for (int handle = 0; handle <= 2; ++handle) ::dup2(terminal, handle);
      if (terminal > 2) ::close(terminal);
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &usual, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = terminal < 0 ? errno : 0;
    if (terminal >= 0) {
      ::execve(path, argv, environ);
      error = errno;
    }
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  writer.reset();
  int error = 0;
  ssize_t count;
  do {
    count = ::read(reader.get(), &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  if (count == static_cast<ssize_t>(sizeof error)) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return launchFailure(error);
  }
  return Launch::ended;
}

// Relays between the user's terminal and the command's until the command
// ends: what it writes goes onto the screen, the keys typed go to it. The
// user's suspend key (Ctrl+Z) stops the whole program, as at the user's own
// terminal; every other key, Ctrl+C among them, is the command's.
void relay(const PseudoTerminal& pty, pid_t child, WaitingScreen& screen) {
  const int master = pty.master.get();
  const bool keys = ::isatty(STDIN_FILENO) == 1;
  // The keys come raw from the terminal drawn on; another terminal keeps its
  // modes.
  const bool rawKeys = keys && sameTerminal(STDIN_FILENO, hold.fd);
  const termios before = hold.program;
  if (rawKeys) {
    termios raw = hold.program;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    applyProgramModes(raw);
  }
  const cc_t suspend = hold.user.c_cc[VSUSP];
  bool output = true;
  bool keysOpen = keys;
  bool shown = true;
  char buffer[4096];
  const auto readOutput = [&] {
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count > 0) {
      screen.commandOutput(std::string_view(buffer, static_cast<std::size_t>(count)));
      shown = false;
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      output = false;  // every slave handle is closed
    }
    return count > 0;
  };
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno == ECHILD)) break;
    pollfd waits[2];
    nfds_t count = 0;
    if (output) waits[count++] = {master, POLLIN, 0};
    if (keysOpen) waits[count++] = {STDIN_FILENO, POLLIN, 0};
    // What the command wrote last is shown within a frame's time; otherwise
    // the end of the command is looked for every 50 ms.
    const int ready = ::poll(waits, count, shown ? 50 : static_cast<int>(Terminal::frameMilliseconds));
    if (ready < 0) {
      // A stop and continuation, or a resize: the screen is drawn anew.
      if (errno == EINTR) screen.redraw();
      shown = true;
      continue;
    }
    if (ready == 0) {
      if (!shown) screen.redraw();
      shown = true;
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (waits[i].revents == 0) continue;
      if (waits[i].fd == master) {
        readOutput();
        continue;
      }
      const ssize_t typed = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (typed <= 0) {
        if (typed == 0 || errno != EINTR) keysOpen = false;
        continue;
      }
      std::size_t from = 0;
      for (std::size_t at = 0; at <= static_cast<std::size_t>(typed); ++at) {
        const bool stop = at < static_cast<std::size_t>(typed) && suspend != _POSIX_VDISABLE &&
                          static_cast<cc_t>(buffer[at]) == suspend;
        if (!stop && at < static_cast<std::size_t>(typed)) continue;
        // A key the command's terminal cannot take now is lost, as keys
        // typed into a full keyboard buffer were.
        if (at > from) {
          ssize_t ignored = ::write(master, buffer + from, at - from);
          (void)ignored;
        }
        from = at + 1;
        if (stop) {
          ::kill(0, SIGTSTP);
          screen.redraw();
        }
      }
    }
  }
  // What the command wrote before it ended.
  while (output && readOutput()) {
  }
  if (rawKeys) applyProgramModes(before);
  screen.redraw();
}

}  // namespace

HostSystem::HostSystem(int argc, char** argv) : argc_(argc), argv_(argv) {
  openStandardHandles();
  // A reader of the standard output that went away must not end the run,
  // nor may a file-size limit: the failed write is dropped, or the listing's
  // write fails with EFBIG and becomes "Disk full".
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  // A signal that the user's shell ignores (nohup, a background job) stays
  // ignored.
  for (int signal : endingSignals) {
    if (!ignoredAtStart(signal)) setDisposition(signal, endBySignal);
  }
#if defined(SIGRTMIN)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    if (!ignoredAtStart(signal)) setDisposition(signal, endBySignal);
  }
#endif
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    if (!ignoredAtStart(signal)) setDisposition(signal, stopBySignal);
  }
  setDisposition(SIGCONT, continued);
  setDisposition(SIGWINCH, resized);
}

FileResult HostSystem::openFile(const char* name, Access access) {
  const int flags = access == Access::write ? O_WRONLY : O_RDWR;
  FileResult opened = openWith(name, flags, Operation::open);
  // A board copied from the old system may hold "MCONF.DAT".
  if (opened.fault == HostFault::notFound && std::strchr(name, '/') == nullptr) {
    const std::string other = inOtherCase(name);
    if (!other.empty()) opened = openWith(other.c_str(), flags, Operation::open);
  }
  return opened;
}

FileResult HostSystem::createFile(const char* name) {
  // No O_TRUNC and no O_EXCL: a file that another program created between
  // our failed open and this call keeps its bytes and is simply opened.
  return openWith(name, O_WRONLY | O_CREAT, Operation::create);
}

CountResult HostSystem::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  // A network or FUSE file system may deliver fewer bytes than asked for
  // before the end of the file; only a read of none is the end.
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t count = ::pread(handle, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (count < 0) {
      if (errno == EINTR) continue;
      return {done, classify(errno, Operation::read)};
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return {done, HostFault::none};
}

CountResult HostSystem::write(int handle, std::span<const char> bytes) {
  // A regular file takes a partial count only when it is full or a signal
  // came between; asking again for the rest tells the two apart, and the
  // disk-full answer then comes as ENOSPC, EFBIG or a zero count.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return {done, classify(errno, Operation::write)};
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return {done, HostFault::none};
}

HostFault HostSystem::truncate(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) == 0 && !S_ISREG(status.st_mode)) return HostFault::none;
  int result;
  do {
    result = ::ftruncate(handle, 0);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? classify(errno, Operation::write) : HostFault::none;
}

HostFault HostSystem::closeFile(int handle) {
  // POSIX frees the handle whatever close answers, EINTR included, so it is
  // never retried.
  return ::close(handle) < 0 ? classify(errno, Operation::other) : HostFault::none;
}

void HostSystem::writeOutput(std::string_view bytes) { writeTo(STDOUT_FILENO, bytes); }

void HostSystem::writeError(std::string_view bytes) { writeTo(STDERR_FILENO, bytes); }

bool HostSystem::errorIsOutput() {
  struct stat output {}, error {};
  return ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
         output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

std::uint16_t HostSystem::codeSegment() {
  // The page number of the executable's load address: like a DOS code
  // segment, it changes with where the host put the program.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&classify), &info) == 0) return 0;
  auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return static_cast<std::uint16_t>(base >> 12);
}

std::unique_ptr<Terminal> HostSystem::openTerminal(StandardOutput& output) {
  return std::make_unique<AnsiTerminal>(output, *this);
}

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
  termios quiet = user;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  hold.fd = STDOUT_FILENO;
  hold.user = user;
  hold.giveBack = giveBack.data();
  hold.giveBackSize = giveBack.size();
  hold.takeAgain = takeAgain.data();
  hold.takeAgainSize = takeAgain.size();
  held = 1;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  applyProgramModes(quiet);
}

void HostSystem::giveTerminal() {
  if (!held) return;
  // The modes first: a signal until the end still finds the terminal held.
  if (inForce) setModes(hold.user);
  inForce = 0;
  held = 0;
}

bool HostSystem::terminalDisturbed() { return disturbed.exchange(0) != 0; }

void HostSystem::awaitKey(int milliseconds, WaitingScreen& screen) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) < 0 && errno == EINTR) screen.redraw();

  termios saved{};
  const bool modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // On the terminal drawn on, the prompt's modes are the program's own for
  // a while, so that a stop and a continuation keep them.
  const bool drawnOn = held && sameTerminal(STDIN_FILENO, hold.fd);
  const auto setKeyboard = [&](const termios& keyboard, int when) {
    if (drawnOn) {
      applyProgramModes(keyboard);
      if (when == TCSAFLUSH) ::tcflush(STDIN_FILENO, TCIFLUSH);
    } else {
      while (::tcsetattr(STDIN_FILENO, when, &keyboard) < 0 && errno == EINTR) {
      }
    }
  };
  if (modes) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Flushed: what was typed before the prompt is thrown away.
    setKeyboard(raw, TCSAFLUSH);
  } else {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  char key[64];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, key, 1);
    if (count > 0) break;
    if (count < 0 && errno == EINTR) {
      screen.redraw();
      continue;
    }
    break;
  }
  // The rest of the key: an escape sequence may arrive in pieces over a slow
  // link, and none of it may reach the shell.
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, System::keyTailMilliseconds);
    if (ready < 0 && errno == EINTR) {
      screen.redraw();
      continue;
    }
    if (ready <= 0 || ::read(STDIN_FILENO, key, sizeof key) <= 0) break;
  }
  if (modes) setKeyboard(saved, TCSANOW);
}

void HostSystem::trapArithmetic() {
  struct sigaction action {};
  action.sa_sigaction = arithmeticTrap;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGFPE, &action, nullptr);
}

std::string HostSystem::commandTail() {
  std::string tail;
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) tail += ' ';
    tail += argv_[i];
  }
  return tail;
}

const char* const* HostSystem::environment() { return environ; }

std::string HostSystem::defaultInterpreter() {
  // No DOS-like interpreter here: the program ships its own, built beside
  // the program and installed in libexec/quorvalist/. It is found from
  // where the program really lies, never from the current directory or the
  // PATH.
  const std::string program = executablePath();
  if (!program.empty()) {
    const std::string directory = program.substr(0, program.find_last_of('/') + 1);
    for (const std::string& candidate :
         {directory + "quorvalist-command",
          directory + QUORVALIST_INTERPRETER_FROM_BIN}) {
      if (trustworthy(candidate)) return candidate;
    }
  }
  // Where the program's path cannot be known: where it was installed to.
  const std::string installed = QUORVALIST_INTERPRETER;
  return trustworthy(installed) ? installed : std::string();
}

Launch HostSystem::runProgram(const std::string& path, const std::vector<std::string>& arguments,
                              WaitingScreen* screen) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  BreakKeysIgnored breakKeys;

  if (screen == nullptr || !held) return runInherited(path.c_str(), argv.data());
  PseudoTerminal pty;
  if (openPseudoTerminal(pty, screen->size())) {
    pid_t child = 0;
    const Launch started = startOnTerminal(pty, path.c_str(), argv.data(), child);
    if (started == Launch::ended) relay(pty, child, *screen);
    return started;
  }
  // No pseudo-terminal to be had: the command writes to the user's terminal
  // as the user has it, and the screen is drawn whole afterwards.
  giveBackNow();
  const Launch launch = runInherited(path.c_str(), argv.data());
  takeAgainNow();
  return launch;
}

std::int64_t HostSystem::milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace quorvalist
