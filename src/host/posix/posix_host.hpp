// What the POSIX host's files share among themselves: the fault
// classification, the owner of a descriptor, the terminal the program draws
// on as the signal handlers see it, and the signal routines. Nothing outside
// src/host/posix includes it.
#pragma once

#include <signal.h>
#include <spawn.h>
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

// Writes all of `bytes` unless the handle refuses; safe in a signal handler.
void writeTo(int handle, std::string_view bytes);

// The standard handles that the program was started without get the null
// device, so that a file the run opens never becomes one of them: the
// screen's text would go into the board's own file.
void openStandardHandles();

// True when `handle` is the very file that the standard output or the
// standard error is (the same device and inode): a board file the shell
// redirected the program into. That standard handle writes nothing from
// then on, so that no screen text or report goes into the board's file.
bool claimedByStandardHandle(int handle);

// True when both handles are the same terminal device.
bool sameTerminal(int a, int b);

// ---------------------------------------------------------------------------
// The terminal the program draws on (terminal_hold.cpp). From takeTerminal
// to giveTerminal it is held: the user's modes are kept, and every end and
// stop gives them back.

// True from takeTerminal to giveTerminal.
bool terminalHeld();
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
// stop that gave nothing back, the shell may have set modes of its own).
// Safe in a signal handler.
void takeAgainNow(bool evenInForce = false);
// Notes that what the terminal shows may differ from what was drawn, and
// wakes whoever waits on wakeDescriptor. Safe in a signal handler.
void noteDisturbance();
// A descriptor that becomes readable whenever a disturbance is noted, so a
// wait in poll sees it without relying on EINTR; drainWakes empties it.
int wakeDescriptor();
void drainWakes();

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
// While `group` (not 0) runs the print command in a session of its own, a
// stop of the program by a signal stops that process group too, and it
// goes on when the program does. 0: no group follows.
void followStops(pid_t group);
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
