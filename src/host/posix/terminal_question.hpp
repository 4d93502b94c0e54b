// A question to the terminal drawn on: where a glyph leaves its cursor,
// followed by the primary device attributes request, whose answer comes
// last. Nothing waits for the answers but a hand-over of the terminal
// while they are on their way, so that none of their bytes reaches
// whoever reads the terminal next.
#pragma once

#include <termios.h>

#include <string_view>

#include "host/posix/descriptor.hpp"
#include "host/posix/signal_state.hpp"
#include "host/terminal_capabilities.hpp"

namespace quorvalist::posix {

class TerminalHold;

// The one question of the terminal drawn on, held by its hold.
class TerminalQuestion {
 public:
  explicit TerminalQuestion(TerminalHold& hold) : hold_(hold) {}
  // Waits for nothing: the hold's end has taken the answers.
  ~TerminalQuestion();
  TerminalQuestion(const TerminalQuestion&) = delete;
  TerminalQuestion& operator=(const TerminalQuestion&) = delete;

  // TerminalCapabilities::askCursorColumn.
  bool ask(std::string_view before, std::string_view after);
  // TerminalCapabilities::cursorAnswer.
  CursorAnswer answer();
  // TerminalCapabilities::awaitCursorAnswer.
  CursorAnswer await();

 private:
  friend class QuestionsBarred;

  // Reads what has come of the answers, every signal blocked; true once
  // they are in or their time is up.
  bool takeWhatCame();
  // The answers are in, or no longer waited for: the modes before the
  // question back, and the answer kept.
  void close();

  TerminalHold& hold_;
  HeldQuestion held_;
  Descriptor opened_;  // /dev/tty, when the answers are read there
  termios before_{};   // the program's modes before the question
  bool onItsWay_ = false;
  int barred_ = 0;
  CursorAnswer last_;
};

// While alive, the terminal is asked nothing: the key prompt or the print
// command reads it. First the answers of a question on their way are
// waited for, until their time is up.
class QuestionsBarred {
 public:
  explicit QuestionsBarred(TerminalQuestion& question);
  ~QuestionsBarred();
  QuestionsBarred(const QuestionsBarred&) = delete;
  QuestionsBarred& operator=(const QuestionsBarred&) = delete;

  // True when answers were on their way: what they say is the question's
  // answer now, for the screen to show.
  bool waited() const { return waited_; }

 private:
  TerminalQuestion& question_;
  bool waited_ = false;
};

// Reads the answers of `question` from its input as they come, with
// `wait` until they are in or its time is up, else only what is there
// now; the bytes before them are dropped, those after them stay. Called
// with every signal blocked, or in a signal handler. Async-signal-safe.
void takeAnswers(HeldQuestion& question, bool wait);
// In the stop handler: the answers of the question on their way, if any,
// are waited for and taken, so that none reaches the shell while the
// program is stopped. Async-signal-safe.
void awaitAnswersNow();

}  // namespace quorvalist::posix
