// What the POSIX host's files share among themselves: the fault
// classification, the owner of a descriptor, the terminal the program draws
// on as the signal handlers see it, and the signal routines. Nothing outside
// src/host/posix includes it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/system.hpp"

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

// Writes all of `bytes` unless the handle refuses, and returns how many it
// took. When it took fewer, `refusal` (if given) has the errno of the
// refusal, or 0 when it took none without one. Safe in a signal handler.
std::size_t writeTo(int handle, std::string_view bytes, int* refusal = nullptr);

// The standard handles that the program was started without get the null
// device, so that a file the run opens never becomes one of them: the
// screen's text would go into the board's own file.
void openStandardHandles();

// True when `handle` is the very file that the standard output or the
// standard error is (the same device and inode): a board file the shell
// redirected the program into. That standard handle writes nothing from
// then on, so that no screen text or report goes into the board's file.
bool claimedByStandardHandle(int handle);

// True when both are the same file: the same device and inode.
inline bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when both handles are the same terminal device.
bool sameTerminal(int a, int b);

// ---------------------------------------------------------------------------
// The terminal the program draws on (terminal_hold.cpp). From takeTerminal
// to giveTerminal it is held: the user's modes are kept, and every end and
// stop gives them back.

// True from takeTerminal to giveTerminal.
bool terminalHeld();
// True while the program is in the foreground of the terminal drawn on (or
// of the standard output). Safe in a signal handler.
bool inForeground();
// The descriptor of the terminal drawn on.
int heldTerminal();
// The modes the user had when the terminal was taken.
const termios& userModes();
// The modes the program has in force while it draws.
const termios& programModes();
// Makes `modes` the program's own, so that a stop and a continuation keep
// them, and puts them in force.
void applyProgramModes(const termios& modes);
// The terminal as the user had it: the user's modes, then as much of the
// give-back bytes as the terminal takes without waiting. Idempotent, and
// safe in a signal handler.
void giveBackNow();
// The terminal as the program draws on it, after a stop: the program's
// modes, then the take-again bytes, and the picture counts as disturbed.
// Nothing when they are in force already, unless `evenInForce` (after a
// stop that gave nothing back, the shell may have set modes of its own),
// nor while the terminal is lent. The input modes held are taken again
// too. Safe in a signal handler.
void takeAgainNow(bool evenInForce = false);
// Notes that what the terminal shows may differ from what was drawn, and
// wakes whoever waits on wakeDescriptor. Safe in a signal handler.
void noteDisturbance();
// Wakes whoever waits on wakeDescriptor, the picture untouched (the print
// command's end). Safe in a signal handler.
void wakeUp();
// A descriptor that becomes readable whenever a disturbance is noted, so a
// wait in poll sees it without relying on EINTR; drainWakes empties it.
int wakeDescriptor();
void drainWakes();

// What waitOrWake saw.
enum class Waited : std::uint8_t { ready, woken, timedOut, failed };
// Waits in poll until one of the `count` descriptors of `waits` is ready
// (their revents tell which), a disturbance or wake-up is noted, or
// `milliseconds` pass (forever when negative). A signal without a wake-up
// (the frame timer's) does not end the wait; without a wake-up pipe every
// signal counts as woken. On woken the wake-ups are drained. failed: poll
// refused for another reason than a signal.
Waited waitOrWake(pollfd* waits, nfds_t count, int milliseconds);

// While alive, a noted disturbance makes wakeDescriptor readable; before
// and after, wakeDescriptor is -1. One at a time, around a wait.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

 private:
  Descriptor reader_;
  Descriptor writer_;
};

// While alive, `modes` are the program's own modes; afterwards the ones
// before are in force again, on every path out.
class ProgramModes {
 public:
  explicit ProgramModes(const termios& modes);
  ~ProgramModes();
  ProgramModes(const ProgramModes&) = delete;
  ProgramModes& operator=(const ProgramModes&) = delete;

 private:
  termios before_;
};

// While alive, `modes` are in force on `handle`, a terminal other than the
// one drawn on (the key prompt's standard input at TERM=dumb, or when the
// standard input and output are two terminals); `user`, the modes it had,
// come back when it goes, on every ending signal and stop, and the `modes`
// again on continuation.
class InputModes {
 public:
  InputModes(int handle, const termios& user, const termios& modes);
  ~InputModes();
  InputModes(const InputModes&) = delete;
  InputModes& operator=(const InputModes&) = delete;
};

// While alive, the terminal drawn on is a command's, as the user has it: it
// is given back at the start, a continuation does not take it, and it is
// taken again at the end.
class TerminalLent {
 public:
  TerminalLent();
  ~TerminalLent();
  TerminalLent(const TerminalLent&) = delete;
  TerminalLent& operator=(const TerminalLent&) = delete;
};

// Removes every whole cursor position report (ESC [ digits ; digits R) from
// the `count` bytes of keys at `bytes`: the terminal's late answer to the
// question at the start (cursor_report.cpp) is no key. Returns how many
// bytes are left, moved to the front.
std::size_t dropCursorReports(char* bytes, std::size_t count);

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
// between it and the user's terminal until the program has ended. Nothing
// (no value) when no pseudo-terminal could be had.
std::optional<Launched> runOnOwnTerminal(const char* path, char* const* argv, WaitingScreen& screen);

// ---------------------------------------------------------------------------
// The frame pace (frame_clock.cpp): a one-shot timer, armed when a frame is
// shown, whose expiry (SIGALRM) marks the next frame due.

// The value the frame timer's expiry carries.
void* frameTimerCookie();
// The frame timer has expired. Safe in a signal handler.
void noteFrameDue();
// The monotonic clock, for a host without the timer.
long long monotonicMilliseconds();

// ---------------------------------------------------------------------------
// Signals (signals.cpp).

// Puts the program's handlers on every signal that ends or stops it, and on
// continuation and resize. A signal ignored at start stays ignored.
void setSignalHandlers();
// While `group` (not 0) runs the print command in a session of its own on
// the pseudo-terminal whose program side is `terminal`, a stop of the
// program by a signal stops the command too, and it goes on when the
// program does; SIGINT and SIGQUIT that the program gets go to the process
// group in the foreground on that terminal, and a change of the program's
// children (SIGCHLD: the command's end) wakes whoever waits on
// wakeDescriptor. 0 (and -1): no command follows, the break signals are
// ignored and SIGCHLD has its usual handling.
void followStops(pid_t group, int terminal);
// Gives the terminal back, then ends the program by `signal` with its
// usual effect. Never returns.
[[noreturn]] void endBySignal(int signal);
// Gives every signal its usual handling and unblocks them all: what a child
// does before it becomes another program. Async-signal-safe.
void clearSignalHandlers();
// The same for a program started by posix_spawn: its attributes are set so
// that it starts as clearSignalHandlers leaves a process.
void clearSignalHandlers(posix_spawnattr_t& attributes);

}  // namespace quorvalist::posix
