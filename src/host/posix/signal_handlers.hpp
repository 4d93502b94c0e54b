// Everything of the POSIX host that runs in a signal handler
// (signal_handlers.cpp, where the audit of every call is): the handlers
// themselves, for setSignalHandlers to put in place, and the give-back and
// take-again of the terminal, the wake-up and the write loop, which the rest
// of the host calls too. Each is safe in a signal handler.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace quorvalist::posix {

// The handlers. Each saves errno and puts it back.
extern "C" {
// Every signal whose usual effect ends the program: endBySignal.
void endingHandler(int signal);
// SIGALRM: the frame timer's expiry marks the next frame due; a sent alarm
// ends the program, unless SIGALRM was ignored at start.
void alarmHandler(int signal, siginfo_t* info, void* context);
// SIGTSTP, SIGTTIN and SIGTTOU: the terminal is given back, the program
// (and the print command) stops, and is taken again when it goes on.
void stopBySignal(int signal);
// SIGCONT: the program's modes again, after a stop from outside.
void continued(int signal);
// SIGWINCH: the picture may be lost.
void resized(int signal);
// SIGCHLD while the print command runs on its own terminal: its end wakes
// the relay's wait.
void childChanged(int signal);
// SIGINT and SIGQUIT while the print command runs on its own terminal:
// sent on to the process group in front there.
void forwardBreak(int signal);
}

// SIGFPE once the arithmetic trap is in force: an ArithmeticTrap thrown at
// the trapping instruction, or the end for a SIGFPE that another process
// sent.
void arithmeticTrap(int signal, siginfo_t* info, void* context);

// The signals that stop the program: Ctrl+Z, and reading or setting the
// terminal from the background.
sigset_t stopSignals();
// Puts stopBySignal on `signal`, one of the stop signals; no other stop
// runs inside it until it unblocks them itself.
void setStopHandler(int signal);

// Gives the terminal back, then ends the program by `signal` with its
// usual effect. Never returns.
[[noreturn]] void endBySignal(int signal);

// The terminal as the user had it: the user's modes, then as much of the
// give-back bytes as the terminal takes without waiting; an input terminal
// apart gets its user's modes back too. Idempotent.
void giveBackNow();
// The terminal as the program draws on it, after a give-back: the
// program's modes, then the take-again bytes, and the picture counts as
// disturbed. Nothing when they are in force already, unless `evenInForce`
// (after a stop that gave nothing back, the shell may have set modes of
// its own), nor while the terminal is lent. The input modes held are taken
// again too.
void takeAgainNow(bool evenInForce = false);
// Notes that what the terminal shows may differ from what was drawn, and
// wakes whoever waits on the wake-up pipe.
void noteDisturbance();
// Wakes whoever waits on the wake-up pipe, the picture untouched (the print
// command's end).
void wakeUp();

// Sets `modes` on the terminal `handle`, again after a signal.
void setModes(int handle, const termios& modes);

// Writes all of `bytes` unless the handle refuses, and returns how many it
// took. When it took fewer, `refusal` (if given) has the errno of the
// refusal, or 0 when it took none without one. The handlers' write; the
// standard streams, the files and the cursor question write through it too.
std::size_t writeTo(int handle, std::string_view bytes, int* refusal = nullptr);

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

}  // namespace quorvalist::posix
