// The POSIX host's key prompt: a pause, then one whole key without echo.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/posix/answer_reader.hpp"
#include "host/posix/descriptor.hpp"
#include "host/posix/host_parts.hpp"
#include "host/posix/terminal_hold.hpp"

namespace quorvalist {

using namespace posix;

namespace {

// Waits on `wakes` until `input` is readable or `milliseconds` pass
// (forever when negative); each disturbance meanwhile has `screen` shown
// again. True when the input is readable.
bool waitFor(WakePipe& wakes, int input, int milliseconds, WaitingScreen& screen) {
  const Deadline until(milliseconds);
  for (;;) {
    const int left = until.left();
    if (left == 0 && milliseconds >= 0) return false;
    pollfd waits[1] = {{input, POLLIN, 0}};
    switch (wakes.wait(waits, input >= 0 ? 1 : 0, left)) {
      case Waited::failed:
        return input >= 0;  // the read will tell
      case Waited::woken:
        screen.redraw();
        continue;
      case Waited::timedOut:
        return false;
      case Waited::ready:
        return true;
    }
  }
}

}  // namespace

void HostKeyboard::awaitKey(int milliseconds, WaitingScreen& screen) {
  // The answers of a question still on their way are no key: they are
  // waited for first, and what they say is shown.
  QuestionsBarred barred(hold_.question());
  if (barred.waited()) screen.redraw();
  WakePipe wakes;
  waitFor(wakes, -1, milliseconds, screen);

  termios saved{};
  const bool modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // The prompt's modes are held with the terminal's: on the terminal drawn
  // on they are the program's own for a while, on any other (TERM=dumb,
  // or an input terminal apart from the output) the input's; a stop and a
  // continuation keep them, every ending signal gives the user's back, and
  // a scoped guard gives them back on every path out.
  const bool drawnOn = hold_.held() && sameTerminal(STDIN_FILENO, hold_.terminal());
  std::optional<ProgramModes> promptModes;
  std::optional<InputModes> inputModes;
  if (modes) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Flushed: what was typed before the prompt is thrown away. The flush
    // comes first, so that once the modes show the key being read, a key
    // typed counts.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    if (drawnOn) {
      promptModes.emplace(hold_, raw);
    } else {
      inputModes.emplace(hold_, STDIN_FILENO, saved, raw);
    }
  } else {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  char key[64];
  for (;;) {
    std::size_t count = 0;
    for (;;) {
      waitFor(wakes, STDIN_FILENO, -1, screen);
      const ssize_t first = ::read(STDIN_FILENO, key, 1);
      if (first < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      count = first > 0 ? 1 : 0;
      break;
    }
    // The rest of the key: an escape sequence may arrive in pieces over a
    // slow link, and none of it may reach the shell.
    char tail[sizeof key];
    for (ssize_t more = 0; waitFor(wakes, STDIN_FILENO, Keyboard::keyTailMilliseconds, screen) &&
                           (more = ::read(STDIN_FILENO, tail, sizeof tail)) > 0;) {
      const std::size_t kept = std::min(sizeof key - count, static_cast<std::size_t>(more));
      std::copy_n(tail, kept, key + count);
      count += kept;
    }
    // An answer alone is the terminal's, later than it was waited for, and
    // no key: the prompt waits on.
    if (count == 0 || dropAnswers(key, count) > 0) break;
  }
}

}  // namespace quorvalist
