// The question to the terminal drawn on and its answers: asked within a
// frame, read as they come, and waited for only where the terminal is
// handed over while they are on their way.
#include "host/posix/terminal_question.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/posix/signal_handlers.hpp"
#include "host/posix/terminal_hold.hpp"

namespace quorvalist::posix {

namespace {

// The position report, then the attributes: a terminal answers them in the
// order asked, so once the attributes' answer is read nothing of the
// question is still on its way.
constexpr std::string_view question = "\x1b[6n\x1b[c";

}  // namespace

void takeAnswers(HeldQuestion& held, bool wait) {
  while (!held.done) {
    const long long left = held.deadline - monotonicMilliseconds();
    if (left <= 0) {
      held.done = true;
      return;
    }
    pollfd ready{held.input, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait ? static_cast<int>(left) : 0);
    if (polled < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (polled == 0 && !wait) return;
    if (polled == 0) continue;
    // A terminal hung up, or a handle that is none, answers nothing more.
    if (polled < 0 || (ready.revents & POLLIN) == 0) {
      held.done = true;
      return;
    }
    // Byte by byte, so that what follows the answers stays where it is.
    char byte = 0;
    const ssize_t count = ::read(held.input, &byte, 1);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      held.done = true;
      return;
    }
    switch (held.reader.take(byte)) {
      case AnswerReader::Read::position:
        held.column = held.reader.column;
        break;
      case AnswerReader::Read::attributes:
        held.done = true;
        break;
      case AnswerReader::Read::more:
      case AnswerReader::Read::other:
        // A key typed while the answers were on their way is dropped:
        // the answers after it must be read to get past it.
        break;
    }
  }
}

void awaitAnswersNow() {
  HeldQuestion* held = signalState.question;
  if (held == nullptr || held->done) return;
  // From the background a read would stop the program: the answers stay.
  if (::tcgetpgrp(held->input) != ::getpgrp()) return;
  takeAnswers(*held, true);
}

TerminalQuestion::~TerminalQuestion() {
  if (signalState.question != &held_) return;
  SignalsBlocked blocked;
  signalState.question = nullptr;
}

bool TerminalQuestion::ask(std::string_view before, std::string_view after) {
  const int terminal = hold_.terminal();
  // From the background, reading the terminal would stop the program.
  if (onItsWay_ || barred_ > 0 || !hold_.held() || ::tcgetpgrp(terminal) != ::getpgrp()) return false;
  // Where the answers come: the standard input when it is the terminal
  // drawn on, else the terminal itself.
  const int input = terminalReader(terminal, opened_, true);
  if (input < 0) return false;

  // Non-canonical, so that a line being typed counts as a key waiting, and
  // the answers are read as they come; echo stays off, so they never show.
  before_ = hold_.programModes();
  termios asking = before_;
  asking.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  asking.c_cc[VMIN] = 0;
  asking.c_cc[VTIME] = 0;
  hold_.applyProgramModes(asking);
  pollfd waiting{input, POLLIN, 0};
  if (uninterrupted([&] { return ::poll(&waiting, 1, 0); }) != 0) {
    // A key waits (or the terminal cannot be read): it stays for the shell.
    hold_.applyProgramModes(before_);
    opened_.reset();
    return false;
  }

  std::string bytes;
  bytes.reserve(before.size() + question.size() + after.size());
  bytes.append(before).append(question).append(after);
  // No stop between the note and the question: one there would wait for
  // answers not yet asked for, and leave the real ones to the shell. Only
  // the stops are held: Ctrl+C still ends a write that the terminal holds.
  const sigset_t stops = stopSignals();
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &stops, &mask);
  {
    SignalsBlocked blocked;
    held_ = HeldQuestion{};
    held_.input = input;
    held_.deadline = monotonicMilliseconds() + TerminalCapabilities::answerMilliseconds;
    signalState.question = &held_;
  }
  onItsWay_ = true;
  last_ = CursorAnswer{CursorAnswer::State::pending, 0};
  writeTo(terminal, bytes);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  return true;
}

bool TerminalQuestion::takeWhatCame() {
  SignalsBlocked blocked;
  takeAnswers(held_, false);
  return held_.done;
}

CursorAnswer TerminalQuestion::answer() {
  if (onItsWay_ && takeWhatCame()) close();
  return last_;
}

CursorAnswer TerminalQuestion::await() {
  while (onItsWay_ && !takeWhatCame()) {
    // Signals come in here: a stop takes the answers itself.
    const long long left = held_.deadline - monotonicMilliseconds();
    pollfd ready{held_.input, POLLIN, 0};
    if (left > 0) ::poll(&ready, 1, static_cast<int>(left));
  }
  if (onItsWay_) close();
  return last_;
}

void TerminalQuestion::close() {
  {
    SignalsBlocked blocked;
    signalState.question = nullptr;
  }
  onItsWay_ = false;
  if (hold_.held()) hold_.applyProgramModes(before_);
  opened_.reset();
  last_ = held_.column > 0 ? CursorAnswer{CursorAnswer::State::answered, held_.column} : CursorAnswer{};
}

QuestionsBarred::QuestionsBarred(TerminalQuestion& question) : question_(question) {
  ++question_.barred_;
  if (question_.onItsWay_) {
    question_.await();
    waited_ = true;
  }
}

QuestionsBarred::~QuestionsBarred() { --question_.barred_; }

}  // namespace quorvalist::posix
