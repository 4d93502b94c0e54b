// What the POSIX host's files share among themselves: the fault
// classification, the owner of a descriptor, the terminal's hold as the
// signal handlers use it, and the signal routines. Nothing outside
// src/host/posix includes it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/host_fault.hpp"
#include "host/launcher.hpp"
#include "host/posix/parts.hpp"
#include "host/posix/signal_state.hpp"
#include "host/waiting_screen.hpp"

namespace quorvalist::posix {

// The one place where errno values become fault classes (see host_fault.hpp).
HostFault classify(int error, HostCall call);

// The owner of one descriptor: closed when it goes, on every path.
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

// `call()` again while a signal interrupts it (a negative answer with
// EINTR); its last answer. Safe in a signal handler when `call` is.
template <typename Call>
auto uninterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Writes all of `bytes` unless the handle refuses, and returns how many it
// took. When it took fewer, `refusal` (if given) has the errno of the
// refusal, or 0 when it took none without one. Safe in a signal handler.
std::size_t writeTo(int handle, std::string_view bytes, int* refusal = nullptr);

// The standard handles that the program was started without get the null
// device, so that a file the run opens never becomes one of them: the
// screen's text would go into the board's own file.
void openStandardHandles();

// True when both are the same file: the same device and inode.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when both handles are open on the same file (files.cpp).
bool sameFile(int handle, int other);

// True when both handles are the same terminal device.
bool sameTerminal(int a, int b);

// Sets `modes` on the terminal `handle`, again after a signal. Safe in a
// signal handler.
void setModes(int handle, const termios& modes);

// The monotonic clock.
long long monotonicMilliseconds();

// A point `milliseconds` from now on the monotonic clock; never with a
// negative time.
class Deadline {
 public:
  explicit Deadline(long long milliseconds) : until_(milliseconds >= 0 ? monotonicMilliseconds() + milliseconds : -1) {}
  // What is left of the time, 0 once it has passed; -1 (forever) for never.
  int left() const {
    if (until_ < 0) return -1;
    const long long left = until_ - monotonicMilliseconds();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  bool passed() const { return left() == 0; }

 private:
  long long until_;
};

// A handle that reads the terminal drawn on, `terminal`: the standard input
// when `standardInputFirst` and it is that terminal, the terminal's own
// handle when it was opened for reading, else /dev/tty (opened into
// `opened`) when that is the same terminal; -1 when none is.
int terminalReader(int terminal, Descriptor& opened, bool standardInputFirst);

// ---------------------------------------------------------------------------
// The terminal's hold as the signal handlers use it (terminal_hold.cpp; its
// owner is HostTerminalModes, its shared state is in signal_state.hpp).

// True while the program is in the foreground of the terminal drawn on (or
// of the standard output). Safe in a signal handler.
bool inForeground();
// The terminal as the user had it: the user's modes, then as much of the
// give-back bytes as the terminal takes without waiting; an input terminal
// apart gets its user's modes back too. Idempotent, and safe in a signal
// handler.
void giveBackNow();
// The terminal as the program draws on it, after a stop: the program's
// modes, then the take-again bytes, and the picture counts as disturbed.
// Nothing when they are in force already, unless `evenInForce` (after a
// stop that gave nothing back, the shell may have set modes of its own),
// nor while the terminal is lent. The input modes held are taken again
// too. Safe in a signal handler.
void takeAgainNow(bool evenInForce = false);
// Notes that what the terminal shows may differ from what was drawn, and
// wakes whoever waits on the wake-up pipe. Safe in a signal handler.
void noteDisturbance();
// Wakes whoever waits on the wake-up pipe, the picture untouched (the print
// command's end). Safe in a signal handler.
void wakeUp();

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
  ProgramModes(HostTerminalModes& hold, const termios& modes);
  ~ProgramModes();
  ProgramModes(const ProgramModes&) = delete;
  ProgramModes& operator=(const ProgramModes&) = delete;

 private:
  HostTerminalModes& hold_;
  termios before_;
};

// What HostTerminalModes holds: the terminal drawn on, and an input
// terminal apart (the key prompt's standard input at TERM=dumb, or when the
// standard input and output are two terminals). The signal handlers reach
// both through signal_state.hpp while they are held.
struct Hold {
  HeldTerminal terminal;
  HeldModes input;
};

// While alive, `modes` are in force on `handle`, held by `hold` as an input
// terminal apart (HostTerminalModes::holdInput); `user`, the modes it had,
// come back when it goes.
class InputModes {
 public:
  InputModes(HostTerminalModes& hold, int handle, const termios& user, const termios& modes);
  ~InputModes();
  InputModes(const InputModes&) = delete;
  InputModes& operator=(const InputModes&) = delete;

 private:
  HostTerminalModes& hold_;
};

// While alive, the terminal drawn on is a command's, as the user has it
// (HostTerminalModes::lend); it is taken again at the end.
class TerminalLent {
 public:
  explicit TerminalLent(HostTerminalModes& hold);
  ~TerminalLent();
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;

 private:
  HostTerminalModes& hold_;
};

// While alive, every signal is blocked; the mask before comes back after.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Removes every whole cursor position report (ESC [ digits ; digits R) from
// the `count` bytes of keys at `bytes`: the terminal's late answer to the
// question at the start (cursor_report.cpp) is no key. Returns how many
// bytes are left, moved to the front.
std::size_t dropCursorReports(char* bytes, std::size_t count);

// ---------------------------------------------------------------------------
// Signals (signals.cpp): every disposition the program sets is set here.

// How large the alternate stack for the signal handlers is.
constexpr std::size_t alternateStackSize = 64 * 1024;

// The print command's break keys (SIGINT and SIGQUIT) and its end (SIGCHLD).
enum class CommandBreaks : std::uint8_t {
  none,       // no command runs: the break keys end the program
  ignored,    // a command runs: they are ignored, its own alone
  forwarded,  // it runs in a session of its own: they go on to it, and its
              // end wakes the wait on the wake-up pipe
};

// What the run needs of the signals beyond its start's handling.
struct SignalNeeds {
  // Where the handlers run, so that a stack overflow is given back too;
  // empty: the stack stays as it is.
  std::span<char> alternateStack;
  // SIGFPE's handler once the arithmetic trap is in force; null: SIGFPE
  // stays as it is.
  void (*arithmeticTrap)(int, siginfo_t*, void*) = nullptr;
  CommandBreaks command = CommandBreaks::none;
};

// Puts the program's handlers on every signal that ends or stops it, and on
// continuation and resize, SIGFPE's when `needs` has it, and the print
// command's break keys as `needs` says. A signal ignored at start stays
// ignored. Called again with other needs, it keeps what it found at start.
void setSignalHandlers(const SignalNeeds& needs);
// Gives every signal its usual handling and unblocks them all: what a child
// does before it becomes another program. Async-signal-safe.
void clearSignalHandlers();
// The same for a program started by posix_spawn: its attributes are set so
// that it starts as clearSignalHandlers leaves a process.
void clearSignalHandlers(posix_spawnattr_t& attributes);

// While alive, the print command runs: Ctrl+C and Ctrl+\ are its own, as
// system(3) has it (SIGINT and SIGQUIT are ignored, unless `follow` sends
// them on); afterwards the program's own handling is back. Each change goes
// through setSignalHandlers.
class CommandSignals {
 public:
  CommandSignals();
  ~CommandSignals();
  CommandSignals(const CommandSignals&) = delete;
  CommandSignals& operator=(const CommandSignals&) = delete;

  // While `group` runs the command in a session of its own on the
  // pseudo-terminal whose program side is `terminal`, until unfollow: a
  // stop of the program by a signal stops the command too, and it goes on
  // when the program does; SIGINT and SIGQUIT that the program gets go to
  // the process group in the foreground on that terminal (unless ignored
  // at start); and a change of the program's children
  // (SIGCHLD: the command's end) wakes whoever waits on the wake-up pipe.
  void follow(pid_t group, int terminal);
  // No command followed any more: the break signals are ignored again, and
  // SIGCHLD has the handling it had.
  void unfollow();

 private:
  bool following_ = false;
};

// Gives the terminal back, then ends the program by `signal` with its
// usual effect. Never returns.
[[noreturn]] void endBySignal(int signal);

// ---------------------------------------------------------------------------
// Launching (launch.cpp, command_terminal.cpp).

// How a failed start's errno counts: memory and processes, or a refusal.
Launch launchFailure(int error);
// Waits for `child` to end and takes its wait status; false when it is no
// child to wait for.
bool reap(pid_t child, int& status);
// How a program ended, from its wait status.
Launched endOf(int status);
// Runs the program on a pseudo-terminal of the screen's size and relays
// between it and the user's terminal (held by `hold`) until the program
// has ended, `signals` following it. Nothing (no value) when no
// pseudo-terminal could be had.
std::optional<Launched> runOnOwnTerminal(const char* path, char* const* argv, WaitingScreen& screen,
                                         HostTerminalModes& hold, CommandSignals& signals);

}  // namespace quorvalist::posix
