// The POSIX host's key prompt: a pause, then one whole key without echo.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "host/host_system.hpp"
#include "host/posix/posix_host.hpp"

namespace quorvalist {

using namespace posix;

namespace {

// Waits until `input` is readable or `milliseconds` pass (forever when
// negative); each disturbance meanwhile has `screen` shown again. True when
// the input is readable.
bool waitFor(int input, int milliseconds, WaitingScreen& screen) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int left = milliseconds;
    if (milliseconds >= 0) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const std::int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (spent >= milliseconds) return false;
      left = static_cast<int>(milliseconds - spent);
    }
    pollfd waits[2] = {{input, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    const nfds_t count = input >= 0 ? 2 : 1;
    pollfd* first = input >= 0 ? waits : waits + 1;
    const int ready = ::poll(first, count, left);
    if (ready < 0 && errno != EINTR) return input >= 0;  // the read will tell
    // A signal without a wake-up (the frame timer's) changes nothing; one
    // is only taken for a disturbance when there is no wake-up pipe.
    if (ready < 0 && wakeDescriptor() >= 0) continue;
    if (ready < 0 || (waits[1].revents & POLLIN) != 0) {
      drainWakes();
      screen.redraw();
      continue;
    }
    if (ready == 0) return false;
    return true;
  }
}

}  // namespace

void HostSystem::awaitKey(int milliseconds, WaitingScreen& screen) {
  WakePipe wakes;
  waitFor(-1, milliseconds, screen);

  termios saved{};
  const bool modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // On the terminal drawn on, the prompt's modes are the program's own for
  // a while, so that a stop and a continuation keep them; a scoped hold
  // gives them back on every path out.
  const bool drawnOn = terminalHeld() && sameTerminal(STDIN_FILENO, heldTerminal());
  std::optional<ProgramModes> promptModes;
  if (modes) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (drawnOn) {
      // Flushed: what was typed before the prompt is thrown away. The flush
      // comes first, so that once the modes show the key being read, a key
      // typed counts.
      ::tcflush(STDIN_FILENO, TCIFLUSH);
      promptModes.emplace(raw);
    } else {
      while (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) < 0 && errno == EINTR) {
      }
    }
  } else {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  char key[64];
  for (;;) {
    std::size_t count = 0;
    for (;;) {
      waitFor(STDIN_FILENO, -1, screen);
      const ssize_t first = ::read(STDIN_FILENO, key, 1);
      if (first < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      count = first > 0 ? 1 : 0;
      break;
    }
    // The rest of the key: an escape sequence may arrive in pieces over a
    // slow link, and none of it may reach the shell.
    char tail[sizeof key];
    for (ssize_t more = 0; waitFor(STDIN_FILENO, System::keyTailMilliseconds, screen) &&
                           (more = ::read(STDIN_FILENO, tail, sizeof tail)) > 0;) {
      const std::size_t kept = std::min(sizeof key - count, static_cast<std::size_t>(more));
      std::copy_n(tail, kept, key + count);
      count += kept;
    }
    // A cursor position report alone is the terminal's late answer to the
    // question at the start, no key: the prompt waits on.
    if (count == 0 || dropCursorReports(key, count) > 0) break;
  }
  if (modes && !drawnOn) {
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &saved) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace quorvalist
