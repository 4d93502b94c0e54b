// The print command's own pseudo-terminal: started as the leader of a
// session on it, and relayed to and from the user's terminal until it ends.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "host/frame_pace.hpp"
#include "host/posix/answer_reader.hpp"
#include "host/posix/descriptor.hpp"
#include "host/posix/launch.hpp"
#include "host/posix/signals.hpp"
#include "host/posix/terminal_hold.hpp"

extern char** environ;

namespace quorvalist::posix {

namespace {

// How many reads of the command's output may follow one wait.
constexpr int readsPerWait = 32;
// How long what is left on the command's terminal is read after its end:
// a background process it left behind may hold the terminal and write on.
constexpr long long drainMilliseconds = 500;

// A pseudo-terminal of the screen's size for the command, its modes those
// of the user's terminal (with no keys to wait for when the keyboard is the
// command's standard input). The program keeps a handle on the command's side
// too, so that the terminal is never hung up while the command lives: a
// command that closes its standard handles may still write to /dev/tty.
struct PseudoTerminal {
  Descriptor master;
  Descriptor slaveHeld;
  std::string slave;
};

bool openPseudoTerminal(PseudoTerminal& pty, TerminalSize size, bool keyboardIsInput, const termios& user) {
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
  pty.slaveHeld.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (pty.slaveHeld.get() < 0) return false;
  termios modes = user;
  if (keyboardIsInput) {
    // No key ever reaches this terminal: a read of it (of /dev/tty, say)
    // finds end of file at once instead of waiting for keys that go to the
    // command's standard input.
    modes.c_lflag &= static_cast<tcflag_t>(~ICANON);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
  }
  ::tcsetattr(pty.slaveHeld.get(), TCSANOW, &modes);
  winsize window{};
  window.ws_col = static_cast<unsigned short>(size.columns);
  window.ws_row = static_cast<unsigned short>(size.rows);
  ::ioctl(pty.master.get(), TIOCSWINSZ, &window);
  return true;
}

// Starts the program as the leader of a session of its own whose
// controlling terminal is the pseudo-terminal. Its standard output and
// error are that terminal; it reads the program's own standard input.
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
    int error = terminal < 0 ? errno : 0;  // before any other call sets errno
#if defined(TIOCSCTTY)
    if (terminal >= 0) ::ioctl(terminal, TIOCSCTTY, 0);
#endif
    if (terminal >= 0) {
      for (int handle = 1; handle <= 2; ++handle) ::dup2(terminal, handle);
      if (terminal > 2) ::close(terminal);
    }
    clearSignalHandlers();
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
  const ssize_t count = uninterrupted([&] { return ::read(reader.get(), &error, sizeof error); });
  if (count == static_cast<ssize_t>(sizeof error)) {
    int status = 0;
    reap(child, status);
    return launchFailure(error);
  }
  return Launch::ended;
}

// The user's terminal with every key going through as typed: no signals
// from Ctrl+C or Ctrl+\, no flow control, no line editing.
termios rawKeys(termios modes) {
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// True once the command has ended; it is left to be reaped, so that its
// process group's number stays its own until the stops no longer follow it.
bool commandEnded(pid_t child) {
  siginfo_t info{};
  while (::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // not a child to wait for any more
  }
  return info.si_pid == child;
}

// While alive, `signals` follow the command: a stop of the program stops
// it too, and the break signals the program gets go to it.
class StopsFollowed {
 public:
  StopsFollowed(CommandSignals& signals, pid_t group, int terminal) : signals_(signals) {
    signals_.follow(group, terminal);
  }
  ~StopsFollowed() { signals_.unfollow(); }
  StopsFollowed(const StopsFollowed&) = delete;
  StopsFollowed& operator=(const StopsFollowed&) = delete;

 private:
  CommandSignals& signals_;
};

// Relays between the user's terminal and the command's until the command
// ends: what it writes goes onto the screen. With `keyboardIsInput` the
// command reads the terminal drawn on itself, in the program's modes, and
// its keys are never touched here: what the command does not read stays
// for the shell. Otherwise the keys typed at the terminal drawn on go to
// the command's terminal; the user's suspend key (Ctrl+Z) stops the whole
// run, the command with the program, as at the user's own terminal, and
// every other key, Ctrl+C among them, is the command's.
Launched relay(const PseudoTerminal& pty, bool keyboardIsInput, pid_t child, WaitingScreen& screen,
               TerminalHold& hold, CommandSignals& signals) {
  const int master = pty.master.get();
  // Where the keys typed at the terminal drawn on are read when the standard
  // input is not that terminal: the terminal itself, or /dev/tty.
  Descriptor opened;
  const int keys = keyboardIsInput ? -1 : terminalReader(hold.terminal(), opened, false);
  // The keys come raw from the terminal drawn on.
  std::optional<ProgramModes> keyModes;
  if (keys >= 0) keyModes.emplace(hold, rawKeys(hold.programModes()));
  WakePipe wakes;
  const cc_t suspend = hold.userModes().c_cc[VSUSP];
  bool output = true;
  bool keysOpen = keys >= 0;
  bool shown = true;
  char buffer[4096];
  const auto readOutput = [&] {
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count > 0) {
      screen.commandOutput(std::string_view(buffer, static_cast<std::size_t>(count)));
      shown = false;
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      output = false;
    }
    return count > 0;
  };
  {
    StopsFollowed stops(signals, child, master);
    // Looked at once now, in case it ended before SIGCHLD woke anything,
    // then after each wake-up.
    bool ended = commandEnded(child);
    while (!ended) {
      pollfd waits[2];
      nfds_t count = 0;
      if (output) waits[count++] = {master, POLLIN, 0};
      if (keysOpen) waits[count++] = {keys, POLLIN, 0};
      // What the command wrote last is shown within a frame's time;
      // otherwise nothing is due until something happens. Without a
      // wake-up pipe the command's end is looked for now and then.
      const int wait = !shown ? static_cast<int>(FramePace::frameMilliseconds) : wakes.open() ? -1 : 50;
      const Waited waited = wakes.wait(waits, count, wait);
      if (waited == Waited::failed && wakes.open()) continue;
      if (waited != Waited::ready && !wakes.open()) ended = commandEnded(child);
      if (waited == Waited::woken || waited == Waited::failed) {
        // The command's end, a stop and continuation, or a resize: the
        // screen is drawn anew.
        ended = commandEnded(child);
        screen.redraw();
        shown = true;
        continue;
      }
      if (waited == Waited::timedOut) {
        if (!shown) screen.redraw();
        shown = true;
        continue;
      }
      for (nfds_t i = 0; i < count; ++i) {
        if (waits[i].revents == 0) continue;
        if (waits[i].fd == master) {
          // What there is, without a wait in between: a read takes at most
          // what the terminal's line discipline holds (4 KiB on Linux), and
          // the keys and wake-ups are looked at again after some of them.
          for (int reads = 0; reads < readsPerWait && output && readOutput(); ++reads) {
          }
          continue;
        }
        ssize_t typed = ::read(keys, buffer, sizeof buffer);
        if (typed <= 0) {
          if (typed == 0 || errno != EINTR) keysOpen = false;
          continue;
        }
        // An answer of the terminal's, later than it was waited for, is no
        // key.
        typed = static_cast<ssize_t>(dropAnswers(buffer, static_cast<std::size_t>(typed)));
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
  }
  int status = 0;
  const Launched ended = reap(child, status) ? endOf(status) : Launched();
  // What the command wrote before it ended; what background processes it
  // left write on is not waited for.
  const Deadline drained(drainMilliseconds);
  while (output && !drained.passed() && readOutput()) {
  }
  keyModes.reset();
  // The command may have set modes of its own on the terminal it read.
  if (keyboardIsInput) hold.applyProgramModes(hold.programModes());
  screen.redraw();
  return ended;
}

}  // namespace

std::optional<Launched> runOnOwnTerminal(const char* path, char* const* argv, WaitingScreen& screen,
                                         TerminalHold& hold, CommandSignals& signals) {
  // When the standard input is the terminal drawn on, the command reads it
  // there, as it would without the program; with any other standard input
  // (a file, a pipe, another terminal) the keys typed at the terminal drawn
  // on reach the command through its own terminal.
  const bool keyboardIsInput = sameTerminal(STDIN_FILENO, hold.terminal());
  PseudoTerminal pty;
  if (!openPseudoTerminal(pty, screen.size(), keyboardIsInput, hold.userModes())) return std::nullopt;
  pid_t child = 0;
  const Launch started = startOnTerminal(pty, path, argv, child);
  if (started != Launch::ended) return Launched(started);
  return relay(pty, keyboardIsInput, child, screen, hold, signals);
}

}  // namespace quorvalist::posix
