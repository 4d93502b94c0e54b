// A host test's child process: its start at a pseudo-terminal of its own,
// and its end, bounded in time, so that no child outlives its test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

namespace quorvalist::testing {

// How long a child of a host test may take: each does a few steps of the
// program (a signal, a stop, a question, a short command) in milliseconds,
// or waits out the two seconds a question is waited for; one that has not
// ended by then never will, and is killed.
constexpr auto childTime = std::chrono::seconds(10);

// A child forked at a new pseudo-terminal, and the terminal's other side,
// which is the caller's to close.
struct TerminalChild {
  pid_t pid = -1;
  int master = -1;
};

// Forks a child that leads a session of its own with the new terminal as its
// controlling terminal and its standard handles, runs `inChild` (given the
// other side, as the parent has it) and ends with status 0.
inline TerminalChild forkAtTerminal(const std::function<void(int master)>& inChild) {
  TerminalChild started;
  started.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ::grantpt(started.master);
  ::unlockpt(started.master);
  const std::string slave = ::ptsname(started.master);
  started.pid = ::fork();
  if (started.pid == 0) {
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    for (int handle = 0; handle <= 2; ++handle) ::dup2(terminal, handle);
    inChild(started.master);
    ::_exit(0);
  }
  return started;
}

// Reads what the child writes to its terminal, from `master`, until its end
// closes the terminal or `until` passes, handing `written` (all read so
// far, which it may change) to `onRead` after each read; gives it.
inline std::string readTerminal(int master, std::chrono::steady_clock::time_point until,
                                const std::function<void(std::string& written)>& onRead = {}) {
  std::string written;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd wait{master, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    written.append(buffer, static_cast<std::size_t>(count));
    if (onRead) onRead(written);
  }
  return written;
}

// Waits for `child` until it ends or `until` passes; then kills it and
// fails the test. Its wait status.
inline int endOf(pid_t child, std::chrono::steady_clock::time_point until) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0) {
      ADD_FAILURE() << "no child " << child << " to wait for: " << std::strerror(errno);
      return status;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    timespec pause{0, 5000000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ADD_FAILURE() << "the child did not end within " << std::chrono::seconds(childTime).count()
                << " s of its start, and was killed";
  return status;
}

}  // namespace quorvalist::testing
