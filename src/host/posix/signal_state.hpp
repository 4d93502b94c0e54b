// What the signal handlers (signal_handlers.cpp) must reach, in one place:
// each item is a volatile sig_atomic_t or a lock-free atomic, and says which
// handler reads it. What a pointer here points to belongs to the terminal's
// hold (TerminalHold), which changes it only with every signal blocked, so
// that no handler reads it half written.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <string_view>

#include "host/posix/answer_reader.hpp"

namespace quorvalist::posix {

// A terminal whose modes the program set: the user's, to give back, and the
// program's, to take again.
struct HeldModes {
  int handle = -1;
  termios user{};
  termios program{};
};

// The terminal drawn on as the program holds it: its modes, and the bytes
// that give it back and take it again.
struct HeldTerminal {
  HeldModes modes;
  std::string_view giveBack;
  std::string_view takeAgain;
};

// A question to the terminal drawn on whose answers are on their way
// (TerminalQuestion): where they are read, until when they are waited for,
// and how far they have come.
struct HeldQuestion {
  int input = -1;
  long long deadline = 0;  // on the monotonic clock, in milliseconds
  AnswerReader reader;
  int column = 0;          // the position report's, once it is in
  bool done = false;       // the attributes' answer is in, or the time is up
};

struct SignalState {
  // The terminal drawn on, from holdTerminal to releaseTerminal; null when it
  // is not held. The ending and stop handlers give it back (giveBackNow),
  // the stop and continuation handlers take it again (takeAgainNow), and
  // the stop handler asks whether the program is in its foreground.
  std::atomic<const HeldTerminal*> terminal{nullptr};
  // The program's modes and sequences are on the terminal drawn on now.
  // Read and cleared by the ending and stop handlers, set by the stop and
  // continuation handlers.
  volatile sig_atomic_t inForce = 0;
  // A stop handler has given the terminal back and not yet set itself
  // again: the continuation handler leaves the terminal to it. Set and
  // cleared by the stop handler.
  volatile sig_atomic_t stopping = 0;
  // A command has the terminal drawn on as the user has it (no
  // pseudo-terminal to be had): the stop and continuation handlers leave it.
  volatile sig_atomic_t lent = 0;

  // A terminal apart from the one drawn on whose modes the program set (the
  // key prompt's standard input), null when there is none; and whether its
  // program modes are in force. The same handlers as the terminal's.
  std::atomic<const HeldModes*> input{nullptr};
  volatile sig_atomic_t inputInForce = 0;

  // The question whose answers are on their way, null when there is none.
  // The stop handler waits for them (awaitAnswersNow) before it gives the
  // terminal back.
  std::atomic<HeldQuestion*> question{nullptr};

  // Continued or resized since terminalDisturbed looked. Set by the stop,
  // continuation and resize handlers.
  std::atomic<int> disturbed{0};
  // The writing end of the wake-up pipe while a wait is on it, else -1.
  // Written to by the stop, continuation and resize handlers, and by the
  // print command's SIGCHLD handler.
  volatile sig_atomic_t wakeWriter = -1;

  // A frame's time has passed since the last frame: set by the alarm
  // handler. The frame timer's expiry carries its address as its value, by
  // which the handler tells it from a sent SIGALRM.
  volatile sig_atomic_t frameTimeElapsed = 1;
  // SIGALRM was ignored when the program started: the alarm handler ends
  // the program by no sent alarm.
  volatile sig_atomic_t alarmIgnoredAtStart = 0;

  // The print command's process group while it runs in a session of its
  // own, and its pseudo-terminal's side of the program; 0 and -1 when there
  // is none. Read by the stop, ending and break handlers.
  volatile sig_atomic_t commandGroup = 0;
  volatile sig_atomic_t commandTerminal = -1;
};

static_assert(std::atomic<const HeldTerminal*>::is_always_lock_free, "a signal handler reads it");
static_assert(std::atomic<const HeldModes*>::is_always_lock_free, "a signal handler reads it");
static_assert(std::atomic<HeldQuestion*>::is_always_lock_free, "a signal handler reads it");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");
static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t), "a process group is kept in a sig_atomic_t");

extern SignalState signalState;

}  // namespace quorvalist::posix
